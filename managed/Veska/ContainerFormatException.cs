using System;

namespace Veska
{
    /// <summary>The bytes are not a well-formed data container.</summary>
    [Serializable]
    public class ContainerFormatException : FormatException
    {
        /// <summary>A refusal of the item that begins at <paramref name="offset"/>.</summary>
        public ContainerFormatException(string message, long offset)
            : base(message + " at offset " + offset)
        {
            Offset = offset;
        }

        /// <summary>Where the item that could not be read begins, in bytes.</summary>
        public long Offset { get; private set; }
    }
}
