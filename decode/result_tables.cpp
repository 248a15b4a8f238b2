/*
 * Holds the texts that explain device responses, as rows rather than code. DecodeResponse takes
 * the three characters after the first '>' as a key and uses the first result row whose key and
 * condition fit; only if none does, it tries the prefix rules against the start of the response. A
 * chosen row's message is its detail text, then its fixed text, then each extract with the words
 * after it. Extract positions are 1-based in the displayed text, where <STX> and <ETX> take five
 * characters each.
 */
#include "decode/result_tables.h"

namespace kestrova {
namespace {

// FIT table errors (command 20, result 'x'), by the first data character.
constexpr DetailEntry kFitDetails[] = {
    {'1', "'x1'=No More FIT Tables Available"},
    {'2', "'x2'=Unit has not been initialized"},
    {'3', "'x3'=Invalid BIN"},
    {'4', "'x4'=Function Word invalid"},
    {'5', "'x5'=Validation Data field is invalid"},
    {'6', "'x6'=Offset/PVV Field invalid"},
    {'7', "'x7'=PVKI not 0-9"},
    {'8', "'x8'=Bad Key Data (Key 1)"},
    {'9', "'x9'=Bad Key Data (Key 2)"},
};

// Solvix errors (commands 37 and 38, result 'x'), by the first data character.
constexpr DetailEntry kSolvixDetails[] = {
    {'1', "'x1'=Account Number field is invalid"},
    {'2', "'x2'=PVN size or type is bad"},
    {'3', "'x3'=Invalid BIN"},
    {'5', "'x5'=Validation Data field is invalid"},
};

// Key serial number confirmation (command 93), by the character after the serial number.
constexpr DetailEntry kConfirmDetails[] = {
    {'0', "'0'=Confirmed"},
    {'1', "'1'=Not confirmed"},
};

// A complete message for rows that return no data. Rows with data spell out their own text ending
// in an equals sign or an opening quote, because the first extract is appended straight after it.
constexpr std::string_view kNoErrors = "'0'=no errors";
// Shared wording: a change here shows in the answers of commands 31 to 36 and 57.
constexpr std::string_view kNotActivated = "'d'=Command not activated";
// The quoted letter is only display text; the row's key does the matching. Use this one for keys
// ending in m and kKeyNotReadyK for those ending in k. Command 30 words its m result differently.
constexpr std::string_view kKeyNotReadyM = "'m'=Selected key not ready";
constexpr std::string_view kSubstNotReady = "'o'=Substitution table not ready";
// The same letter means other things elsewhere: 24q, 45q, 98q and 99q have texts of their own,
// which is why a key joins command and result.
constexpr std::string_view kUserDataInvalid = "'q'=User Data field is invalid";
// Command 36 has a longer text of its own for r.
constexpr std::string_view kValidationInvalid = "'r'=Validation data invalid";
// Not for every s result: 30s, 35s and 36s state other limits.
constexpr std::string_view kKeyValueRange = "'s'=Value should be 0-5 or A-Z or a-z";
// Capital E, for 30E and 31E; keys are compared by case, so kParity with its small e cannot take
// its place.
constexpr std::string_view kPinNotAvailable = "'E'=Requested PIN not available";
constexpr std::string_view kBadKeyData = "'c'=Bad key data";
constexpr std::string_view kParity = "'e'=Key parity incorrect";
// For 58k and 95k; 96k names the SSK instead.
constexpr std::string_view kKeyNotReadyK = "'k'=Selected key not ready";
constexpr std::string_view kKsnFieldInvalid = "'f'=Key serial number field invalid";
// Commands 83 and 85 both report J and P, so this text and the next serve two rows each.
constexpr std::string_view kCardAndPin = "'J'=Card and PIN data present";
constexpr std::string_view kPinOnly = "'P'=PIN data present (No Card data)";

// Tried from top to bottom. The two 850 rows depend on the response length, so their order
// matters; every other key appears once.
constexpr ResultRow kResultTable[] = {
    {.key = "200", .text = kNoErrors},
    {.key = "20x", .detail = {9, kFitDetails}},
    {.key = "210", .text = kNoErrors},
    {.key = "211", .text = "'1'=FIT Table was not cleared for some reason"},
    {.key = "21q", .text = kUserDataInvalid},
    {.key = "240", .text = "'0'=Password accepted"},
    {.key = "24q", .text = "'q'=Passwords do not match"},
    {.key = "241", .text = "'1'=Password not required in current mode"},
    {.key = "300", .text = "'0'=no errors, Encrypted PIN Block=", .extracts = {cut(9, 16)}},
    {.key = "30a", .text = "'a'=Account Number invalid"},
    {.key = "30b", .text = "'b'=amount field invalid"},
    {.key = "30E", .text = kPinNotAvailable},
    {.key = "30g", .text = "'g'=Missing field seperator"},
    {.key = "30m", .text = "'m'=Requested key not loaded"},
    {.key = "30s", .text = "'s'=Key number invalid"},
    {.key = "310", .text = "'0'=no errors, PIN Offset=", .extracts = {cut(9, 16)}},
    {.key = "31d", .text = kNotActivated},
    {.key = "31E", .text = kPinNotAvailable},
    {.key = "31m", .text = kKeyNotReadyM},
    {.key = "31o", .text = kSubstNotReady},
    {.key = "31r", .text = kValidationInvalid},
    {.key = "31s", .text = kKeyValueRange},
    {.key = "31x", .text = "'x'=Length value is incorrect"},
    {.key = "320", .text = "'0'=no errors, was PIN correct?=", .extracts = {cut(9, 1)}},
    {.key = "32d", .text = kNotActivated},
    {.key = "32m", .text = kKeyNotReadyM},
    {.key = "32o", .text = kSubstNotReady},
    {.key = "32q", .text = kUserDataInvalid},
    {.key = "32r", .text = kValidationInvalid},
    {.key = "32s", .text = kKeyValueRange},
    {.key = "330", .text = "'0'=no errors, Encrypted Data=", .extracts = {cut(9, 16)}},
    {.key = "33d", .text = kNotActivated},
    {.key = "33m", .text = kKeyNotReadyM},
    {.key = "33q", .text = kUserDataInvalid},
    {.key = "33s", .text = kKeyValueRange},
    {.key = "340", .text = "'0'=no errors, CVV=", .extracts = {cut(9, kLen - 13)}},
    {.key = "34d", .text = kNotActivated},
    {.key = "34m", .text = kKeyNotReadyM},
    {.key = "34q", .text = kUserDataInvalid},
    {.key = "34s", .text = kKeyValueRange},
    {.key = "350", .text = "'0'=no errors, PVV=", .extracts = {cut(9, kLen - 13)}},
    {.key = "35d", .text = kNotActivated},
    {.key = "35m", .text = kKeyNotReadyM},
    {.key = "35q", .text = kUserDataInvalid},
    {.key = "35s", .text = "'s'=Key not 0-5 or A-Z or a-z, or [LEN] not 1-9"},
    {.key = "360", .text = "'0'=no errors, PIN is correct=", .extracts = {cut(9, 1)}},
    {.key = "36d", .text = kNotActivated},
    {.key = "36m", .text = kKeyNotReadyM},
    {.key = "36q", .text = kUserDataInvalid},
    {.key = "36r", .text = "'r'=Validation Data field is invalid"},
    {.key = "36s", .text = "'s'=Key not 0-5 or A-Z"},
    {.key = "370", .text = "'0'=no errors, Solvix PIN=", .extracts = {cut(9, kLen - 13)}},
    {.key = "37x", .detail = {9, kSolvixDetails}},
    {.key = "380", .text = "'0'=no errors, Solvix Offset Verify=", .extracts = {cut(9, 1)}},
    {.key = "38x", .detail = {9, kSolvixDetails}},
    // Key presses: the result character is the key, compared as text within each range.
    {.key = "400",
     .last = "409",
     .text = "Key '",
     .extracts = {cut(afterMarker(3), 1, "' pressed")}},
    {.key = "40A",
     .last = "40E",
     .text = "Key '",
     .extracts = {cut(afterMarker(3), 1, "' pressed")}},
    {.key = "450", .text = kNoErrors},
    {.key = "45q", .text = "'q'=[MF] not 0, 1 or 2"},
    {.key = "45w", .text = "'w'=Message data invalid"},
    {.key = "45y", .text = "'y'=Timeout value not 000 to 255"},
    {.key = "500", .text = "'0'=no errors, switch data=", .extracts = {cut(9, 8)}},
    {.key = "501", .text = "'1'=Switch ID or Data incorrect"},
    {.key = "510", .text = "'0'=no errors, display data=\"", .extracts = {cut(9, kLen - 13, "\"")}},
    {.key = "540", .text = kNoErrors},
    {.key = "541", .text = "'1'=was unable to reset transaction counter"},
    {.key = "550", .text = "'0'=no errors, Key Serial Number=", .extracts = {cut(9, 16)}},
    {.key = "55v", .text = "'v'=Key Serial Number not loaded yet"},
    {.key = "560", .text = "'0'=no errors, [KCV]=", .extracts = {cut(9, 6)}},
    {.key = "56m", .text = kKeyNotReadyM},
    {.key = "56s", .text = kKeyValueRange},
    {.key = "570", .text = kNoErrors},
    {.key = "57d", .text = kNotActivated},
    {.key = "57j", .text = "'j'=Missing 'D' or 'H'"},
    {.key = "57p", .text = "'p'=Table data field invalid"},
    {.key = "580", .text = kNoErrors},
    {.key = "58f", .text = kKsnFieldInvalid},
    {.key = "58h", .text = "'h'=Missing 'A' or 'D' flag"},
    {.key = "58k", .text = kKeyNotReadyK},
    {.key = "58n", .text = "'n'=Serial numbers do not match"},
    {.key = "58v", .text = "'v'=Serial number not loaded yet"},
    {.key = "650",
     .text = "'0'=no errors, [MAC1]=",
     .extracts = {cut(9, 8, ", [MAC2]="), cut(17, 8, ", [MAC3]="), cut(25, 8, ", [KSN]="),
                  cut(33, kLen - 23)}},
    {.key = "710",
     .text = "'0'=no errors, [KSN]=",
     .extracts = {cut(9, kLen - 30, ", [EPIN]="), cut(kLen - 20, 16)}},
    {.key = "71.",
     .text = "'0'=no errors, [LEN]=",
     .extracts = {cut(10, 2, ", [EPIN]="), cut(14, 16)}},
    {.key = "81 ", .text = "' ' (space)=no errors"},
    {.key = "81B", .text = "'B'=No card tracks active"},
    {.key = "81b", .text = "'b'=Amount field is invalid"},
    {.key = "81D", .text = "'D'=Error in card track(s)"},
    {.key = "81q", .text = kUserDataInvalid},
    {.key = "81w", .text = "'w'=Display Data is invalid"},
    {.key = "83J", .text = kCardAndPin},
    {.key = "83P", .text = kPinOnly},
    // A pending-status answer carries more than the bare frame; a bare "0" acknowledges.
    {.key = "850", .condition = longerThan(14), .text = "0=No Command Pending"},
    {.key = "850", .text = "0=Command Accepted"},
    {.key = "85C", .text = "'C'=Card data present (OR bad read)"},
    {.key = "85F", .text = "'F'=Failed to complete (aborted)"},
    {.key = "85G", .text = "'G'=In progress (NOT yet complete)"},
    {.key = "85J", .text = kCardAndPin},
    {.key = "85P", .text = kPinOnly},
    {.key = "85S", .text = "'S'=DSN not loaded"},
    {.key = "910", .text = "'0'=Initial Key loaded"},
    {.key = "911", .text = "'0'=Initial Key NOT loaded, see Kestrova display for reason"},
    {.key = "940", .text = kNoErrors},
    {.key = "94c", .text = kBadKeyData},
    {.key = "94e", .text = kParity},
    {.key = "950", .text = kNoErrors},
    {.key = "95c", .text = kBadKeyData},
    {.key = "95e", .text = kParity},
    {.key = "95i", .text = "'i'=Missing 'E' or 'C'"},
    {.key = "95k", .text = kKeyNotReadyK},
    {.key = "960", .text = kNoErrors},
    {.key = "96c", .text = kBadKeyData},
    {.key = "96e", .text = kParity},
    {.key = "96k", .text = "'k'=SSK not ready"},
    {.key = "96l", .text = "'1'=Selected key not ready"},
    {.key = "96u", .text = "'u'=Working key not 0-3 or A-Z or a-z"},
    {.key = "970", .text = kNoErrors},
    {.key = "97f", .text = kKsnFieldInvalid},
    {.key = "980", .text = kNoErrors},
    {.key = "981", .text = "'1'=Unable to clear one or more keys"},
    {.key = "98q", .text = "'q'=Verification flag invalid or [KEYS] not A, M or W"},
    {.key = "990", .text = "'0'=no errors, DSN=\"", .extracts = {cut(9, 16, "\"")}},
    {.key = "99q", .text = "'q'=DSN is invalid"},
    {.key = "Z43", .text = "Keystroke returned: \"", .extracts = {cut(9, 1, "\"")}},
};

// Tried in order; each prefix is a frame start plus a command code, so at most one command
// matches. Data after the command code starts at position 8 (7 for the shorter "<SI>").
constexpr PrefixRule kPrefixRules[] = {
    {.prefix = "<STX>41", .text = "String '", .extracts = {cut(8, kLen - 13, "' entered")}},
    {.prefix = "<STX>44", .text = "Firmware/Revision: ", .extracts = {cut(8, kLen - 12)}},
    {.prefix = "<SI>02",
     .text = "MMK #",
     .extracts = {cut(7, 1, " set to "), cut(8, kLen - 12, " (should now receive an EOT)")}},
    {.prefix = "<SI>04",
     .condition = charAt(7, '0'),
     .text = "'0'=Selected MMK not loaded (should now receive an EOT)"},
    {.prefix = "<SI>04", .text = "'F'=Selected MMK loaded (should now receive an EOT)"},
    {.prefix = "<STX>23",
     .condition = longerThan(14),
     .text = "Date retrieved: ",
     .extracts = {cut(9, 8)}},
    {.prefix = "<STX>23", .condition = charAt(8, '0'), .text = "'0'=No errors (Date accepted)"},
    {.prefix = "<STX>23", .condition = charAt(8, 'q'), .text = "'q'=Date not set (invalid data)"},
    {.prefix = "<STX>23", .text = "unknown response ", .extracts = {cut(8, 1)}},
    {.prefix = "<STX>53", .text = "Transaction Counter=", .extracts = {cut(8, 4)}},
    {.prefix = "<STX>75",
     .text = "[MAC1]=",
     .extracts = {cut(8, 8, ", [MAC2]="), cut(16, 8, ", [MAC3]="), cut(24, 8, ", [KSN]="),
                  cut(33, kLen - 54, ", [EPIN]="), cut(kLen - 21, 16)}},
    {.prefix = "<STX>93",
     .detail = {28, kConfirmDetails},
     .text = ", Current Key Serial Number=",
     .extracts = {cut(8, 20)}},
};

} // namespace

// Gives the rows in the order they must be tried. A bare <STX>850<ETX> has 13 characters, fails
// the longer-than-14 condition and reaches the second 850 row; with the two swapped, the
// unconditional one would take both. A new row also hides any prefix rule for the same answer: a
// 410 row would stop <STX>410 from reaching the command 41 rule. A matched row ends the search
// even if it yields nothing, so a 20x answer with detail character 0 decodes to an empty text.
std::span<const ResultRow> resultTable() {
    // Counts written as kLen minus a number leave out the frame: <STX>340123<ETX> has 16
    // characters, so kLen - 13 is 3 and the cut from position 9 gives 123. In the 710 row a
    // 50-character answer gives [KSN] at 9 to 28 and [EPIN] at 30 to 45, with position 29 skipped.
    // A shorter answer can make a start or count negative; that extract is then empty while its
    // label still appears.
    return kResultTable;
}

// Gives the rules that are tried when no result row matched. Specific rules stand before the open
// one of the same prefix: <SI>04 tests for 0 first, and <STX>23 tests the length before the
// character at position 8, so a long answer with 0 there shows its date instead of the accepted
// text. <STX>230<ETX> has 13 characters, so it passes on to the 0 rule.
std::span<const PrefixRule> prefixRules() {
    // Rule 93 puts the detail in front: 20 serial number characters fill positions 8 to 27,
    // position 28 picks the confirmation, and the fixed text starts with a comma to follow it. In
    // rule 75 the [KSN] cut ends right where [EPIN] starts once the answer is longer than 54
    // characters, since 33 plus kLen - 54 is kLen - 21.
    return kPrefixRules;
}

} // namespace kestrova
