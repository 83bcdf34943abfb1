using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Veska
{
    /// <summary>One item of a container, in reading order. A group's own entry has
    /// <see cref="IsGroup"/> set and an empty value; the items inside it follow with
    /// <see cref="Depth"/> one more.</summary>
    public sealed class ContainerItem
    {
        internal ContainerItem(string tag, string value, bool isGroup, int depth, int offset)
        {
            Tag = tag;
            Value = value;
            IsGroup = isGroup;
            Depth = depth;
            Offset = offset;
        }

        /// <summary>The 4-character tag, as "0004".</summary>
        public string Tag { get; }
        /// <summary>The value, decoded with the container's encoding.</summary>
        public string Value { get; }
        /// <summary>The item opens a group (its tag begins with "A").</summary>
        public bool IsGroup { get; }
        /// <summary>0 outside groups, one more per group around it.</summary>
        public int Depth { get; }
        /// <summary>Where the item begins in the container's bytes.</summary>
        public int Offset { get; }
    }

    /// <summary>Bytes that are not a well-formed container.</summary>
    public sealed class ContainerFormatException : FormatException
    {
        /// <summary>Makes one for the item that begins at offset.</summary>
        public ContainerFormatException(string message, int offset) : base(message)
        {
            Offset = offset;
        }

        /// <summary>Where the item that could not be read begins.</summary>
        public int Offset { get; }
    }

    /// <summary>A data container: the request and response data of every operation, as items
    /// of a 4-character tag, a 4-digit length and the value. A tag beginning with "A" opens a
    /// group. Built with <see cref="Add(string, string)"/> and <see cref="AddGroup"/>, read
    /// with <see cref="Parse(byte[], Encoding)"/>. <see cref="ToString"/> has card numbers
    /// masked: log it freely. Not locked: one thread at a time.</summary>
    public sealed class Container : IEnumerable<ContainerItem>, IEquatable<Container>
    {
        /// <summary>The longest value, and group, a 4-digit length can carry, in bytes.</summary>
        public const int MaxLength = 9999;

        private byte[] raw = Array.Empty<byte>();
        private IReadOnlyList<ContainerItem>? items;

        /// <summary>An empty container in code page 1252.</summary>
        public Container() : this(TextEncodings.Windows1252)
        {
        }

        /// <summary>An empty container whose texts are in this encoding.</summary>
        public Container(Encoding encoding)
        {
            Encoding = encoding ?? throw new ArgumentNullException(nameof(encoding));
        }

        /// <summary>The encoding of its texts.</summary>
        public Encoding Encoding { get; }

        /// <summary>The items, in reading order.</summary>
        public IReadOnlyList<ContainerItem> Items => items ??= Read(raw, Encoding, out _, out _);

        /// <summary>The number of items, group entries included.</summary>
        public int Count => Items.Count;

        /// <summary>Appends an item.</summary>
        /// <exception cref="ArgumentException">The tag has not 4 characters or begins with "A",
        /// or the value is longer than <see cref="MaxLength"/> bytes.</exception>
        public Container Add(string tag, string value)
        {
            CheckTag(tag, false);
            return Append(tag, Encoding.GetBytes(value ?? throw new ArgumentNullException(nameof(value))));
        }

        /// <summary>Appends an item whose value is a whole number, as decimal digits.</summary>
        public Container Add(string tag, long value) => Add(tag, value.ToString(CultureInfo.InvariantCulture));

        /// <summary>Appends a group: a tag beginning with "A", then the items of group.</summary>
        public Container AddGroup(string tag, Container group)
        {
            CheckTag(tag, true);
            return Append(tag, (group ?? throw new ArgumentNullException(nameof(group))).raw);
        }

        /// <summary>Reads every item of bytes.</summary>
        /// <exception cref="ContainerFormatException">A length is not 4 digits or an item is
        /// cut short by the end.</exception>
        public static Container Parse(byte[] bytes, Encoding? encoding = null)
        {
            if (!TryParse(bytes, out Container container, out int offset, encoding))
                throw new ContainerFormatException("not a well-formed container: the item at byte " + offset + " cannot be read", offset);
            return container;
        }

        /// <summary>Reads every item of a text, encoded first.</summary>
        public static Container Parse(string text, Encoding? encoding = null)
        {
            Encoding e = encoding ?? TextEncodings.Windows1252;
            return Parse(e.GetBytes(text ?? throw new ArgumentNullException(nameof(text))), e);
        }

        /// <summary>The same without an exception: false for bytes that are not well formed;
        /// container then holds the items before the bad one, offset where it begins.</summary>
        public static bool TryParse(byte[] bytes, out Container container, out int offset, Encoding? encoding = null)
        {
            if (bytes == null)
                throw new ArgumentNullException(nameof(bytes));
            var c = new Container(encoding ?? TextEncodings.Windows1252);
            c.items = Read(bytes, c.Encoding, out bool ok, out offset);
            c.raw = ok ? (byte[])bytes.Clone() : Prefix(bytes, offset);
            container = c;
            return ok;
        }

        internal static Container FromNative(byte[] bytes, Encoding encoding)
        {
            TryParse(bytes, out Container c, out _, encoding);
            c.raw = bytes;
            return c;
        }

        /// <summary>The value of the first item with this tag in reading order, inside a group
        /// or not; null when there is none. Group tags are never matched.</summary>
        public string? Find(string tag)
        {
            foreach (ContainerItem item in Items)
                if (!item.IsGroup && item.Tag == tag)
                    return item.Value;
            return null;
        }

        /// <summary><see cref="Find"/>, or "" when the tag is absent.</summary>
        public string Value(string tag) => Find(tag) ?? "";

        /// <summary>Whether an item has this tag.</summary>
        public bool Contains(string tag) => Find(tag) != null;

        /// <summary>The bytes, exactly as built or read, for the wire.</summary>
        public byte[] ToArray() => (byte[])raw.Clone();

        internal byte[] Raw => raw;

        /// <summary>One line per item, groups indented, control bytes escaped and card numbers
        /// masked: for logs and screens, never for the wire.</summary>
        public override string ToString()
        {
            NativeMethods.VESKA_containerParse(raw, (UIntPtr)raw.Length, out ItemsHandle handle, out _);
            using (handle)
            {
                if (NativeMethods.VESKA_describeItems(handle, out NativeText text) != NativeMethods.OK)
                    return "";
                using (text)
                    return Encoding.GetString(text.ToBytes());
            }
        }

        /// <inheritdoc />
        public IEnumerator<ContainerItem> GetEnumerator() => Items.GetEnumerator();

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();

        /// <summary>The same bytes.</summary>
        public bool Equals(Container? other)
        {
            if (other is null || other.raw.Length != raw.Length)
                return false;
            for (int i = 0; i < raw.Length; ++i)
                if (raw[i] != other.raw[i])
                    return false;
            return true;
        }

        /// <inheritdoc />
        public override bool Equals(object? obj) => obj is Container c && Equals(c);

        /// <inheritdoc />
        public override int GetHashCode()
        {
            int h = raw.Length;
            foreach (byte b in raw)
                h = unchecked(h * 31 + b);
            return h;
        }

        private static void CheckTag(string tag, bool group)
        {
            if (tag == null)
                throw new ArgumentNullException(nameof(tag));
            if (tag.Length != 4 || Encoding.ASCII.GetByteCount(tag) != 4 || tag[0] == 'A' != group)
                throw new ArgumentException(group ? "a group tag has 4 characters and begins with \"A\""
                                                  : "a tag has 4 characters and does not begin with \"A\"", nameof(tag));
        }

        private Container Append(string tag, byte[] value)
        {
            if (value.Length > MaxLength)
                throw new ArgumentException("a value has at most " + MaxLength + " bytes", nameof(value));
            byte[] head = Encoding.ASCII.GetBytes(tag + value.Length.ToString("D4", CultureInfo.InvariantCulture));
            var next = new byte[raw.Length + head.Length + value.Length];
            Buffer.BlockCopy(raw, 0, next, 0, raw.Length);
            Buffer.BlockCopy(head, 0, next, raw.Length, head.Length);
            Buffer.BlockCopy(value, 0, next, raw.Length + head.Length, value.Length);
            raw = next;
            items = null;
            return this;
        }

        private static byte[] Prefix(byte[] bytes, int length)
        {
            var p = new byte[length];
            Buffer.BlockCopy(bytes, 0, p, 0, length);
            return p;
        }

        // The library's reader, so that .NET reads containers exactly as the library does.
        private static IReadOnlyList<ContainerItem> Read(byte[] bytes, Encoding encoding, out bool ok, out int offset)
        {
            int status = NativeMethods.VESKA_containerParse(bytes, (UIntPtr)bytes.Length, out ItemsHandle handle, out UIntPtr bad);
            using (handle)
            {
                if (status != NativeMethods.OK && status != NativeMethods.E_FORMAT)
                    throw new InvalidOperationException("the container could not be read (status " + status + ")");
                ok = status == NativeMethods.OK;
                offset = ok ? bytes.Length : checked((int)bad.ToUInt64());
                long count = (long)NativeMethods.VESKA_itemCount(handle).ToUInt64();
                var list = new List<ContainerItem>((int)count);
                for (long i = 0; i < count; ++i)
                {
                    NativeMethods.VESKA_itemAt(handle, (UIntPtr)(ulong)i, out NativeMethods.Item item);
                    string tag = Encoding.ASCII.GetString(item.Tag, 0, 4);
                    string value = encoding.GetString(Native.BytesAt(item.Value, (long)item.Length.ToUInt64()));
                    list.Add(new ContainerItem(tag, value, item.Group != 0, item.Depth, checked((int)item.Offset.ToUInt64())));
                }
                return list;
            }
        }
    }
}
