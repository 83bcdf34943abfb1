// The public shape of the wrapper, which applications compile against: any change breaks them.
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Runtime.Versioning;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class SurfaceTests : TraceOnFailure
    {
        private static readonly string[] ThreeArgumentOperations =
        {
            "SignOn", "OpenSession", "Payment", "RefillCard", "CloseSession", "ManualEndOfDay",
            "TotalReceipt", "TransactReceiptDuplicate", "TransactStatus", "EchoTest", "TransLog",
            "Void", "ETopUp", "ETopUpStatus", "EligibilityCheck", "RecordDiscount",
        };

        [Test]
        public void TheAssemblyTargetsTheFramework45()
        {
            Assembly assembly = typeof(VESKAAPI).Assembly;
            var target = (TargetFrameworkAttribute)Attribute.GetCustomAttribute(
                assembly, typeof(TargetFrameworkAttribute));
            Assert.IsNotNull(target);
            Assert.AreEqual(".NETFramework,Version=v4.5", target.FrameworkName);
            Assert.AreEqual("VESKA_CLIB_45", assembly.GetName().Name);
            // Built against the framework's reference assemblies, all of version 4.0.0.0.
            foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
                Assert.AreEqual(new Version(4, 0, 0, 0), reference.Version, reference.Name);
        }

        [Test]
        public void TheClassIsAPlainPublicClass()
        {
            Type t = typeof(VESKAAPI);
            Assert.AreEqual("VESKA_CLIB_45.VESKAAPI", t.FullName);
            Assert.IsTrue(t.IsPublic);
            Assert.IsFalse(t.IsSealed);
            Assert.AreEqual(typeof(object), t.BaseType);
            Assert.IsNotNull(t.GetConstructor(Type.EmptyTypes));
            Assert.IsNotNull(t.GetConstructor(new[] { typeof(int) }));
            Assert.AreEqual(2, t.GetConstructors().Length);
        }

        [Test]
        public void FieldsAreTheThreeHandlersAndThePort()
        {
            FieldInfo[] fields = typeof(VESKAAPI).GetFields(
                BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                BindingFlags.Instance | BindingFlags.DeclaredOnly);
            CollectionAssert.AreEqual(new[] { "dDisplay", "dPrint", "dECRInput", "PortID" },
                                      fields.Select(f => f.Name).ToArray());
            var expected = new[]
            {
                Tuple.Create(typeof(VESKAAPI.dlgtOutPut), true, true),
                Tuple.Create(typeof(VESKAAPI.dlgtOutPut), true, true),
                Tuple.Create(typeof(VESKAAPI.dlgtIOCom), true, true),
                Tuple.Create(typeof(short), false, false),
            };
            for (int i = 0; i < fields.Length; ++i)
            {
                Assert.AreEqual(expected[i].Item1, fields[i].FieldType, fields[i].Name);
                Assert.AreEqual(expected[i].Item2, fields[i].IsPublic, fields[i].Name);
                Assert.AreEqual(expected[i].Item3, fields[i].IsStatic, fields[i].Name);
            }
        }

        [TestCase(typeof(VESKAAPI.dlgtOutPut), new[] { "DC1" })]
        [TestCase(typeof(VESKAAPI.dlgtCallBack), new[] { "DC2", "DC3" })]
        [TestCase(typeof(VESKAAPI.dlgtIOCom), new[] { "DC1", "DC2", "DC3" })]
        public void DelegatesTakeStringsAndReturnInt(Type delegateType, string[] parameters)
        {
            Assert.IsTrue(delegateType.IsNestedPublic);
            Assert.IsTrue(delegateType.IsSealed);
            Assert.AreEqual(typeof(MulticastDelegate), delegateType.BaseType);
            MethodInfo invoke = delegateType.GetMethod("Invoke");
            Assert.AreEqual(typeof(int), invoke.ReturnType);
            CollectionAssert.AreEqual(parameters, invoke.GetParameters().Select(p => p.Name).ToArray());
            Assert.IsTrue(invoke.GetParameters().All(p => p.ParameterType == typeof(string)));
            Assert.IsNotNull(delegateType.GetMethod("BeginInvoke"));
            Assert.IsNotNull(delegateType.GetMethod("EndInvoke"));
        }

        [Test]
        public void TheEighteenOperationsAreTheOnlyPublicMethods()
        {
            MethodInfo[] methods = typeof(VESKAAPI).GetMethods(
                BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly);
            var expected = ThreeArgumentOperations.Concat(new[] { "Abort", "SignOff" }).OrderBy(n => n);
            CollectionAssert.AreEqual(expected.ToArray(), methods.Select(m => m.Name).OrderBy(n => n).ToArray());
            foreach (MethodInfo m in methods)
            {
                Assert.AreEqual(typeof(int), m.ReturnType, m.Name);
                Assert.IsFalse(m.IsVirtual, m.Name);
                Assert.IsFalse(m.IsStatic, m.Name);
                string shape = string.Join(",", m.GetParameters().Select(p => p.ParameterType.Name + " " + p.Name));
                string wanted = m.Name == "Abort" ? "String DC1,String& DC2"
                              : m.Name == "SignOff" ? "String& DC3"
                              : "String DC1,String& DC2,String& DC3";
                Assert.AreEqual(wanted, shape, m.Name);
                Assert.IsTrue(m.GetParameters().All(p => !p.IsOut), m.Name + ": by reference, not out");
            }
        }

        [DllImport("libveska_api.so.1", CallingConvention = CallingConvention.Cdecl)]
        private static extern IntPtr VESKA_operationName(int operation);

        // The wrapper's one list of operations (VESKAAPI calls through it too), checked against
        // the library's table: the same name at the same value, and a public method for each.
        [Test]
        public void TheWrappersOperationsAreTheLibrarysAtTheirValues()
        {
            Type list = typeof(Veska.Operation);
            Assert.IsNotNull(list);
            Array values = Enum.GetValues(list);
            Assert.AreEqual(ThreeArgumentOperations.Length + 2, values.Length);
            foreach (object value in values)
            {
                string name = Enum.GetName(list, value);
                IntPtr native = VESKA_operationName(Convert.ToInt32(value));
                Assert.AreNotEqual(IntPtr.Zero, native, name);
                Assert.AreEqual(name, Marshal.PtrToStringAnsi(native), name);
                Assert.IsNotNull(typeof(VESKAAPI).GetMethod(name), name);
            }
        }
    }
}
