namespace Veska
{
    /// <summary>One item of a <see cref="Container"/>, in reading order.</summary>
    public sealed class Item
    {
        internal Item(string tag, string value, bool isGroup, int depth)
        {
            Tag = tag;
            Value = value;
            IsGroup = isGroup;
            Depth = depth;
        }

        /// <summary>The 4-character tag.</summary>
        public string Tag { get; private set; }

        /// <summary>The value; empty for a group's own entry.</summary>
        public string Value { get; private set; }

        /// <summary>True for the entry that opens a group (a tag beginning with "A"); the
        /// group's items follow it with a depth one more.</summary>
        public bool IsGroup { get; private set; }

        /// <summary>0 at the top, one more inside each group.</summary>
        public int Depth { get; private set; }

        /// <summary>The tag and the value, for debugging.</summary>
        public override string ToString()
        {
            return IsGroup ? Tag + " (group)" : Tag + " = " + Value;
        }
    }
}
