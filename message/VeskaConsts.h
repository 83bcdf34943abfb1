// The protocol vocabulary: every code that the library and the terminal exchange, and the
// statuses that the layers hand to each other (the frame types and the link statuses in
// link/FrameVocabulary.h). Comparisons are exact, trailing spaces included.
#ifndef VESKA_MESSAGE_VESKACONSTS_H
#define VESKA_MESSAGE_VESKACONSTS_H

#include "link/FrameVocabulary.h"

namespace VeskaConsts {

// A holder for constants: the static members are read through the class name, with no object
// needed. The same pattern repeats in the classes below.
class FctIDHdr {
  public:
    // Makes the class polymorphic: an object carries a vtable pointer, and deleting a derived
    // object through this type is well defined. Taking the destructor out changes the object's
    // size and layout for code already built against the header.
    virtual ~FctIDHdr() = default;
    // Three characters where each FunctionIDs value has four, so an exact comparison with a
    // function id is never true.
    static constexpr const char* NoSequence = "FFF";
};

class Misc {
  public:
    virtual ~Misc() = default;
    // Upper case is part of the value: "pass" does not compare equal.
    static constexpr const char* PASS = "PASS";
};

// Function ids as four-character text. Compare them by content, as SendExchange.cpp does by
// wrapping one side in std::string_view or std::string; == between two const char* compares
// addresses. An id added here gets no wait of its own: in communicateClient, one for which
// operations::ByFunction gives no row falls to curOprTimeout, unless that method names the id
// itself.
class FunctionIDs {
  public:
    virtual ~FunctionIDs() = default;
    // Sent through communicateClient, an id outside ECRInput, Display, Print, Intermediate and
    // Abort first calls dialogue.begin, so that the final can be matched against that request.
    static constexpr const char* SignOn = "F001";
    static constexpr const char* OpenSession = "F002";
    static constexpr const char* Payment = "F003";
    // ECRInput, Display and Print go out as answers to the terminal's own requests.
    // communicateClient neither begins a dialogue for them nor touches responseTimeout, so the
    // operation under way keeps both its identity and its wait.
    static constexpr const char* ECRInput = "F004";
    static constexpr const char* Display = "F005";
    static constexpr const char* Print = "F006";
    // Sent in two ways. SendAbort writes one copy as attempt 1 and returns without waiting,
    // counting the acknowledgement still due in abortAcksPending when the port uses them.
    // communicateClient goes through SendAppli, which may wait and repeat, but then returns OK
    // without calling ReceiveAppli.
    static constexpr const char* Abort = "F007";
    static constexpr const char* Void = "F008";
    static constexpr const char* CloseSession = "F009";
    // The last digit counts in hexadecimal, so "F00A" comes straight after "F009". The letter must
    // stay upper case to match.
    static constexpr const char* SignOff = "F00A";
    static constexpr const char* ManualEndOfDay = "F00B";
    static constexpr const char* TotalReceipt = "F00C";
    static constexpr const char* TransactReceiptDuplicate = "F00D";
    static constexpr const char* TransactStatus = "F00E";
    static constexpr const char* EchoTest = "F00F";
    // The hexadecimal count carries here: "F00F" is followed by "F010".
    static constexpr const char* TransLog = "F010";
    // F011 to F015 are named by their value, so name and text have to be changed together.
    static constexpr const char* F011 = "F011";
    static constexpr const char* F012 = "F012";
    static constexpr const char* F013 = "F013";
    static constexpr const char* F014 = "F014";
    // communicateClient tests for this id by name and waits half of curCallbackTimeout, for
    // example 30 when that is 60. The test comes after those on the operation's row, so a
    // Transaction, EndOfDay or ETopUp wait there would win.
    static constexpr const char* F015 = "F015";
    // Starts no dialogue, like ECRInput, Display and Print, but it is not in the list that keeps
    // the current wait: sending it through communicateClient sets responseTimeout anew.
    static constexpr const char* Intermediate = "F016";
    // The special wait comes from the operation's row (Wait::ETopUp, giving curETopUpTimeout), not
    // from a comparison with this constant.
    static constexpr const char* ETopUp = "F017";
    static constexpr const char* ETopUpStatus = "F018";
    static constexpr const char* EligibilityCheck = "F019";
    // The values are not contiguous: "F019" is followed by "F020", then "F030" and "F031". Don't
    // derive one id from another by counting.
    static constexpr const char* RecordDiscount = "F020";
    static constexpr const char* F030 = "F030";
    static constexpr const char* RefillCard = "F031";
};

// Each name is the same as its text, so a difference between the two is a typing slip that the
// compiler would not report. The values run in hexadecimal order with gaps, which rules out
// checking a tag by range alone.
class TAGs {
  public:
    virtual ~TAGs() = default;
    static constexpr const char* A000 = "A000";
    static constexpr const char* A001 = "A001";
    static constexpr const char* A002 = "A002";
    static constexpr const char* A003 = "A003";
    static constexpr const char* A004 = "A004";
    static constexpr const char* A005 = "A005";
    static constexpr const char* A006 = "A006";
    static constexpr const char* A007 = "A007";
    static constexpr const char* A008 = "A008";
    static constexpr const char* A009 = "A009";
    // "A00A" has no constant: the series steps from "A009" to "A00B".
    static constexpr const char* A00B = "A00B";
    static constexpr const char* A00C = "A00C";
    static constexpr const char* A00D = "A00D";
    static constexpr const char* A00E = "A00E";
    static constexpr const char* A00F = "A00F";
    static constexpr const char* A010 = "A010";
    static constexpr const char* A011 = "A011";
    static constexpr const char* A012 = "A012";
    static constexpr const char* A013 = "A013";
    static constexpr const char* A014 = "A014";
    static constexpr const char* A015 = "A015";
    static constexpr const char* A016 = "A016";
    static constexpr const char* A017 = "A017";
    static constexpr const char* A018 = "A018";
    static constexpr const char* A019 = "A019";
    static constexpr const char* A01A = "A01A";
    static constexpr const char* A01B = "A01B";
    static constexpr const char* A01C = "A01C";
    static constexpr const char* A01D = "A01D";
    static constexpr const char* A01E = "A01E";
    static constexpr const char* A01F = "A01F";
    static constexpr const char* A020 = "A020";
    static constexpr const char* A021 = "A021";
    static constexpr const char* A022 = "A022";
    static constexpr const char* A023 = "A023";
    static constexpr const char* A024 = "A024";
    static constexpr const char* A025 = "A025";
    static constexpr const char* A026 = "A026";
    static constexpr const char* A027 = "A027";
    static constexpr const char* A028 = "A028";
    static constexpr const char* A029 = "A029";
    static constexpr const char* A02A = "A02A";
    static constexpr const char* A02B = "A02B";
    static constexpr const char* A02C = "A02C";
    static constexpr const char* A02D = "A02D";
    // Another gap: nothing stands for "A02E" or "A02F".
    static constexpr const char* A030 = "A030";
    static constexpr const char* A031 = "A031";
    static constexpr const char* A032 = "A032";
    static constexpr const char* A033 = "A033";
    static constexpr const char* A034 = "A034";
    static constexpr const char* A035 = "A035";
    static constexpr const char* A036 = "A036";
    static constexpr const char* A037 = "A037";
    static constexpr const char* A038 = "A038";
    static constexpr const char* A039 = "A039";
    static constexpr const char* A03A = "A03A";
    static constexpr const char* A03B = "A03B";
    static constexpr const char* A03C = "A03C";
    static constexpr const char* A03D = "A03D";
    static constexpr const char* A03E = "A03E";
    static constexpr const char* A03F = "A03F";
};

// Values here are not unique, so a table keyed by the text cannot lead back to a single name, and
// inserting every constant into a map would meet duplicates. The texts start with a digit, which
// keeps them apart from the TAGs and FunctionIDs values.
class SubTAGs {
  public:
    virtual ~SubTAGs() = default;
    static constexpr const char* tag0001 = "0001";
    static constexpr const char* tag0002 = "0002";
    static constexpr const char* tag0003 = "0003";
    static constexpr const char* tag0004 = "0004";
    static constexpr const char* tag0005 = "0005";
    // This one, tagOperTimeOut and tagManDayTimeOut are named by role, not by number; searching
    // for "tag0006", "tag0007" or "tag0035" finds nothing.
    static constexpr const char* tagTransTimeOut = "0006";
    static constexpr const char* tagOperTimeOut = "0007";
    static constexpr const char* tag0008 = "0008";
    static constexpr const char* tag0009 = "0009";
    static constexpr const char* tag000A = "000A";
    static constexpr const char* tag000B = "000B";
    static constexpr const char* tag000C = "000C";
    static constexpr const char* tag000D = "000D";
    static constexpr const char* tag000E = "000E";
    static constexpr const char* tag000F = "000F";
    static constexpr const char* tag0010 = "0010";
    static constexpr const char* tag0011 = "0011";
    static constexpr const char* tag0012 = "0012";
    static constexpr const char* tag0013 = "0013";
    static constexpr const char* tag0014 = "0014";
    static constexpr const char* tag0015 = "0015";
    static constexpr const char* tag0016 = "0016";
    static constexpr const char* tag0017 = "0017";
    static constexpr const char* tag0018 = "0018";
    static constexpr const char* tag0019 = "0019";
    static constexpr const char* tag001A = "001A";
    static constexpr const char* tag001B = "001B";
    static constexpr const char* tag001C = "001C";
    static constexpr const char* tag001D = "001D";
    static constexpr const char* tag001E = "001E";
    static constexpr const char* tag001F = "001F";
    static constexpr const char* tag0020 = "0020";
    static constexpr const char* tag0021 = "0021";
    static constexpr const char* tag0022 = "0022";
    static constexpr const char* tag0023 = "0023";
    static constexpr const char* tag0024 = "0024";
    static constexpr const char* tag0025 = "0025";
    static constexpr const char* tag0026 = "0026";
    static constexpr const char* tag0027 = "0027";
    static constexpr const char* tag0028 = "0028";
    static constexpr const char* tag0029 = "0029";
    static constexpr const char* tag002A = "002A";
    static constexpr const char* tag002B = "002B";
    static constexpr const char* tag002C = "002C";
    static constexpr const char* tag002D = "002D";
    static constexpr const char* tag002E = "002E";
    static constexpr const char* tag002F = "002F";
    static constexpr const char* tag0030 = "0030";
    static constexpr const char* tag0031 = "0031";
    static constexpr const char* tag0032 = "0032";
    static constexpr const char* tag0033 = "0033";
    static constexpr const char* tag0034 = "0034";
    static constexpr const char* tagManDayTimeOut = "0035";
    static constexpr const char* tag0036 = "0036";
    static constexpr const char* tag0037 = "0037";
    static constexpr const char* tag0038 = "0038";
    static constexpr const char* tag0039 = "0039";
    static constexpr const char* tag0040 = "0040";
    static constexpr const char* tag0041 = "0041";
    static constexpr const char* tag0042 = "0042";
    static constexpr const char* tag0043 = "0043";
    static constexpr const char* tag0044 = "0044";
    // Out of numeric order: "004A" stands before "0045". Nothing may assume that the declarations
    // are sorted.
    static constexpr const char* tag004A = "004A";
    static constexpr const char* tag0045 = "0045";
    static constexpr const char* tag0046 = "0046";
    static constexpr const char* tag0047 = "0047";
    // A second series: some values repeat the first one under other names, three carry a
    // trailing space.
    static constexpr const char* ext0036 = "0036";
    // Ten of the sixteen ext values, "0036" to "0039" and "0040" to "0045", equal a tag constant's
    // text. Whether the two equal literals share an address is up to the compiler, so only a
    // comparison of content treats them as the same.
    static constexpr const char* ext0037 = "0037";
    static constexpr const char* ext0038 = "0038";
    static constexpr const char* ext0039 = "0039";
    // Five characters, the last a space: "003A" does not match it. Trimming either side, or
    // cutting fields to four characters, would break the comparison for this value, ext003D and
    // ext003E.
    static constexpr const char* ext003A = "003A ";
    // No trailing space here, nor in ext003C and ext003F, so the neighbours cannot be handled by
    // one padding rule.
    static constexpr const char* ext003B = "003B";
    static constexpr const char* ext003C = "003C";
    static constexpr const char* ext003D = "003D ";
    static constexpr const char* ext003E = "003E ";
    static constexpr const char* ext003F = "003F";
    static constexpr const char* ext0040 = "0040";
    static constexpr const char* ext0041 = "0041";
    static constexpr const char* ext0042 = "0042";
    static constexpr const char* ext0043 = "0043";
    static constexpr const char* ext0044 = "0044";
    static constexpr const char* ext0045 = "0045";
    // The tag prefix resumes; from here on no value repeats an earlier one.
    static constexpr const char* tag0050 = "0050";
    static constexpr const char* tag0051 = "0051";
    static constexpr const char* tag0052 = "0052";
    static constexpr const char* tag0053 = "0053";
    static constexpr const char* tag0054 = "0054";
    static constexpr const char* tag0055 = "0055";
    static constexpr const char* tag0056 = "0056";
    static constexpr const char* tag0057 = "0057";
    static constexpr const char* tag0058 = "0058";
    static constexpr const char* tag0059 = "0059";
    static constexpr const char* tag005A = "005A";
    static constexpr const char* tag005B = "005B";
    static constexpr const char* tag005C = "005C";
    static constexpr const char* tag005D = "005D";
    // "005E" and "005F" are left out between the previous constant and this one.
    static constexpr const char* tag0060 = "0060";
    static constexpr const char* tag0061 = "0061";
    static constexpr const char* tag0062 = "0062";
    static constexpr const char* tag0063 = "0063";
    static constexpr const char* tag0064 = "0064";
    static constexpr const char* tag0065 = "0065";
    static constexpr const char* tag0066 = "0066";
    static constexpr const char* tag0067 = "0067";
    static constexpr const char* tag0068 = "0068";
    static constexpr const char* tag0069 = "0069";
    static constexpr const char* tag006A = "006A";
};

// Two-character ids, zero-padded: "1" does not match "01". A number has to be formatted to two
// digits before it is compared.
class ServiceIDs {
  public:
    virtual ~ServiceIDs() = default;
    static constexpr const char* S01 = "01";
    static constexpr const char* S02 = "02";
    static constexpr const char* S03 = "03";
    static constexpr const char* S04 = "04";
    static constexpr const char* S05 = "05";
    static constexpr const char* S06 = "06";
    static constexpr const char* S07 = "07";
    static constexpr const char* S08 = "08";
    static constexpr const char* S09 = "09";
    // These count in decimal, unlike the function ids: "10" follows "09", and the run goes on to
    // "24" without a gap.
    static constexpr const char* S10 = "10";
    static constexpr const char* S11 = "11";
    static constexpr const char* S12 = "12";
    static constexpr const char* S13 = "13";
    static constexpr const char* S14 = "14";
    static constexpr const char* S15 = "15";
    static constexpr const char* S16 = "16";
    static constexpr const char* S17 = "17";
    static constexpr const char* S18 = "18";
    static constexpr const char* S19 = "19";
    static constexpr const char* S20 = "20";
    static constexpr const char* S21 = "21";
    static constexpr const char* S22 = "22";
    static constexpr const char* S23 = "23";
    static constexpr const char* S24 = "24";
};

}  // namespace VeskaConsts

#endif
