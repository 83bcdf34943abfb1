using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Veska
{
    /// <summary>A data container: the request and response data of every operation, as items
    /// of a 4-character tag, a 4-digit length and the value. A tag beginning with "A" opens a
    /// group, whose length counts the bytes of its items.</summary>
    /// <remarks>
    /// <para>Build a request with <see cref="Add"/> and <see cref="Group(string, Container)"/>;
    /// read a response with <see cref="Find"/>, <see cref="Value"/> or by enumerating its
    /// items. The tags and what their values mean are the terminal's; the library neither
    /// checks nor changes them.</para>
    /// <para>Lengths count bytes in the container's <see cref="TextEncoding"/>. Reading uses
    /// the native library's reader, so a container is read here exactly as in C and C++.</para>
    /// </remarks>
    public sealed class Container : IEnumerable<Item>
    {
        /// <summary>The longest value, and group, that a 4-digit length can carry, in
        /// bytes.</summary>
        public const int MaxLength = 9999;

        private sealed class Node
        {
            internal string Tag;
            internal string Value = string.Empty;
            internal bool IsGroup;
            internal List<Node> Items;
        }

        private readonly List<Node> nodes = new List<Node>();
        // The bytes a parsed container came from, given back unchanged until it is changed.
        private byte[] parsedBytes;

        /// <summary>An empty container whose text is written in code page 1252.</summary>
        public Container() : this(TextEncoding.CodePage1252)
        {
        }

        /// <summary>An empty container whose text is written in <paramref name="encoding"/>.</summary>
        public Container(TextEncoding encoding)
        {
            TextEncoding = encoding;
        }

        /// <summary>How the values' characters are written as bytes.</summary>
        public TextEncoding TextEncoding { get; private set; }

        /// <summary>Reads a container from the terminal's bytes.</summary>
        /// <exception cref="ContainerFormatException">A length is not 4 digits, or an item is
        /// cut short by the end.</exception>
        public static Container Parse(byte[] bytes, TextEncoding encoding)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            var c = new Container(encoding);
            IntPtr items;
            UIntPtr offset;
            int status = NativeReader.VESKA_parseContainer(bytes, new UIntPtr((uint)bytes.Length), out items, out offset);
            try
            {
                if (status == NativeReader.E_MEMORY)
                    throw new OutOfMemoryException("veska_api: no memory to read a container");
                if (status != NativeReader.OK && status != NativeReader.E_FORMAT)
                    throw new InvalidOperationException("veska_api: reading a container failed with status " + status);
                if (status == NativeReader.E_FORMAT)
                    throw new ContainerFormatException("not a well-formed item", (long)offset.ToUInt64());
                c.Fill(items, Encodings.Of(encoding));
            }
            finally
            {
                NativeReader.VESKA_freeItems(items);
            }
            c.parsedBytes = (byte[])bytes.Clone();
            return c;
        }

        /// <summary>Reads a container from a string of the legacy interface
        /// (<c>VESKA_CLIB_45.VESKAAPI</c>), whose characters are code page 1252
        /// bytes.</summary>
        public static Container Parse(string text)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            return Parse(Encodings.Of(TextEncoding.CodePage1252).GetBytes(text), TextEncoding.CodePage1252);
        }

        private void Fill(IntPtr items, Encoding encoding)
        {
            var open = new List<List<Node>> { nodes };
            ulong count = NativeReader.VESKA_itemCount(items).ToUInt64();
            for (ulong i = 0; i < count; ++i)
            {
                NativeReader.Item item;
                NativeReader.VESKA_itemAt(items, new UIntPtr(i), out item);
                var node = new Node
                {
                    Tag = Encoding.ASCII.GetString(item.tag, 0, 4),
                    IsGroup = item.group != 0,
                };
                int length = (int)item.length.ToUInt64();
                if (!node.IsGroup && length > 0)
                {
                    var value = new byte[length];
                    Marshal.Copy(item.value, value, 0, length);
                    node.Value = encoding.GetString(value);
                }
                while (open.Count > item.depth + 1)
                    open.RemoveAt(open.Count - 1);
                open[open.Count - 1].Add(node);
                if (node.IsGroup)
                {
                    node.Items = new List<Node>();
                    open.Add(node.Items);
                }
            }
        }

        /// <summary>Appends an item and returns this container.</summary>
        /// <exception cref="ArgumentException">The tag does not have 4 characters or begins
        /// with "A", or the value is longer than <see cref="MaxLength"/> bytes.</exception>
        public Container Add(string tag, string value)
        {
            CheckTag(tag, false);
            if (value == null)
                throw new ArgumentNullException("value");
            if (Encodings.Of(TextEncoding).GetByteCount(value) > MaxLength)
                throw new ArgumentException("a value has at most 9999 bytes", "value");
            nodes.Add(new Node { Tag = tag, Value = value });
            parsedBytes = null;
            return this;
        }

        /// <summary>Appends a group: a tag beginning with "A", then the items of
        /// <paramref name="items"/>.</summary>
        public Container Group(string tag, Container items)
        {
            CheckTag(tag, true);
            if (items == null)
                throw new ArgumentNullException("items");
            if (items.ToBytes(TextEncoding).Length > MaxLength)
                throw new ArgumentException("a group has at most 9999 bytes", "items");
            nodes.Add(new Node { Tag = tag, IsGroup = true, Items = new List<Node>(items.nodes) });
            parsedBytes = null;
            return this;
        }

        private static void CheckTag(string tag, bool group)
        {
            if (tag == null)
                throw new ArgumentNullException("tag");
            if (tag.Length != 4 || Encoding.UTF8.GetByteCount(tag) != 4)
                throw new ArgumentException("a tag has 4 characters", "tag");
            if ((tag[0] == 'A') != group)
                throw new ArgumentException(group ? "a group tag begins with \"A\"" : "a tag beginning with \"A\" opens a group", "tag");
        }

        /// <summary>The value of the first item with this tag in reading order, inside a group
        /// or not (the rule of the native <c>getTagValue</c>), or null. Group tags are never
        /// matched.</summary>
        public string Find(string tag)
        {
            foreach (Item item in this)
                if (!item.IsGroup && item.Tag == tag)
                    return item.Value;
            return null;
        }

        /// <summary><see cref="Find"/>, or "" when the tag is absent.</summary>
        public string Value(string tag)
        {
            return Find(tag) ?? string.Empty;
        }

        /// <summary>True when an item has this tag.</summary>
        public bool Contains(string tag)
        {
            return Find(tag) != null;
        }

        /// <summary>The number of items, group entries included.</summary>
        public int Count
        {
            get
            {
                int n = 0;
                foreach (Item unused in this)
                    ++n;
                return n;
            }
        }

        /// <summary>The bytes in the container's own encoding.</summary>
        public byte[] ToBytes()
        {
            return ToBytes(TextEncoding);
        }

        /// <summary>The bytes, with the values written in <paramref name="encoding"/>.</summary>
        public byte[] ToBytes(TextEncoding encoding)
        {
            if (parsedBytes != null && encoding == TextEncoding)
                return (byte[])parsedBytes.Clone();
            var bytes = new List<byte>();
            Write(nodes, Encodings.Of(encoding), bytes);
            return bytes.ToArray();
        }

        private static void Write(List<Node> list, Encoding encoding, List<byte> bytes)
        {
            foreach (Node n in list)
            {
                bytes.AddRange(Encoding.ASCII.GetBytes(n.Tag));
                byte[] body;
                if (n.IsGroup)
                {
                    var inner = new List<byte>();
                    Write(n.Items, encoding, inner);
                    body = inner.ToArray();
                }
                else
                {
                    body = encoding.GetBytes(n.Value);
                }
                if (body.Length > MaxLength)
                    throw new InvalidOperationException("item " + n.Tag + " is longer than 9999 bytes in this encoding");
                bytes.AddRange(Encoding.ASCII.GetBytes(body.Length.ToString("D4")));
                bytes.AddRange(body);
            }
        }

        /// <summary>The container as a string of the legacy interface
        /// (<c>VESKA_CLIB_45.VESKAAPI</c>): its code page 1252 bytes, one character
        /// each.</summary>
        public override string ToString()
        {
            return Encodings.Of(TextEncoding.CodePage1252).GetString(ToBytes(TextEncoding.CodePage1252));
        }

        /// <summary>One line per item, groups indented, control bytes escaped and card numbers
        /// masked: for logs and screens, never for the terminal.</summary>
        public string Describe()
        {
            byte[] bytes = ToBytes();
            IntPtr items, text = IntPtr.Zero;
            UIntPtr unused;
            NativeReader.VESKA_parseContainer(bytes, new UIntPtr((uint)bytes.Length), out items, out unused);
            try
            {
                if (NativeReader.VESKA_describeItems(items, out text) != NativeReader.OK)
                    throw new OutOfMemoryException("veska_api: no memory to describe a container");
                return NativeReader.FromNative(text, Encodings.Of(TextEncoding));
            }
            finally
            {
                NativeReader.VESKA_freeString(text);
                NativeReader.VESKA_freeItems(items);
            }
        }

        /// <summary>Every item in reading order: a group's entry, then its items.</summary>
        public IEnumerator<Item> GetEnumerator()
        {
            var stack = new Stack<KeyValuePair<List<Node>, int>>();
            stack.Push(new KeyValuePair<List<Node>, int>(nodes, 0));
            while (stack.Count > 0)
            {
                var top = stack.Pop();
                if (top.Value >= top.Key.Count)
                    continue;
                Node n = top.Key[top.Value];
                stack.Push(new KeyValuePair<List<Node>, int>(top.Key, top.Value + 1));
                yield return new Item(n.Tag, n.IsGroup ? string.Empty : n.Value, n.IsGroup, stack.Count - 1);
                if (n.IsGroup)
                    stack.Push(new KeyValuePair<List<Node>, int>(n.Items, 0));
            }
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }
    }
}
