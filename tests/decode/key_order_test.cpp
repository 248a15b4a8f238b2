/*
 * Pins down the result table and what DecodeResponse makes of it. kKeyOrder is the expected
 * sequence, written out by hand: one test rebuilds the same sequence from resultTable() and
 * compares the two, and the others use its entries as keys to decode. Frames are handed over as
 * readable text, with control characters spelled as names such as <STX>, not as raw bytes. An
 * entry may stand for a range, so the tests that build frames cut it down to its first three
 * characters.
 */
#include "decode/decode_response.h"
#include "decode/result_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// DecodeResponse puts this text in front of a fixed message, and the exact-match test joins the
// two. For key 200 the whole result has to be "Decoded response -> '0'=no errors".
const std::string kLead = "Decoded response -> ";

// The order in which keys are tried; ranges are written first-last.
const std::vector<std::string> kKeyOrder = {
    "200", "20x", "210", "211", "21q", "240", "24q", "241",     "300",     "30a", "30b", "30E",
    "30g", "30m", "30s", "310", "31d", "31E", "31m", "31o",     "31r",     "31s", "31x", "320",
    "32d", "32m", "32o", "32q", "32r", "32s", "330", "33d",     "33m",     "33q", "33s", "340",
    "34d", "34m", "34q", "34s", "350", "35d", "35m", "35q",     "35s",     "360", "36d", "36m",
    "36q", "36r", "36s", "370", "37x", "380", "38x", "400-409", "40A-40E", "450", "45q", "45w",
    "45y", "500", "501", "510", "540", "541", "550", "55v",     "560",     "56m", "56s", "570",
    "57d", "57j", "57p", "580", "58f", "58h", "58k", "58n",     "58v",     "650", "710", "71.",
    "81 ", "81B", "81b", "81D", "81q", "81w", "83J", "83P",     "850",     "85C", "85F", "85G",
    "85J", "85P", "85S", "910", "911", "940", "94c", "94e",     "950",     "95c", "95e", "95i",
    "95k", "960", "96c", "96e", "96k", "96l", "96u", "970",     "97f",     "980", "981", "98q",
    "990", "99q", "Z43"};

// Tells whether a three-character key is covered by kKeyOrder, either as an entry of its own or
// inside one of the two ranges. The plain search can't find a key from a range, since "400-409" is
// stored as one string. A further range added to kKeyOrder needs its own bounds below.
bool isListedKey(const std::string& key) {
    if (std::find(kKeyOrder.begin(), kKeyOrder.end(), key) != kKeyOrder.end()) {
        return true;
    }
    // String comparison goes character by character in byte order, which is enough for keys of
    // equal length. "40C" lies between "40A" and "40E", while "40a" does not, because lower-case
    // letters sort after upper-case ones in ASCII.
    return (key >= "400" && key <= "409") || (key >= "40A" && key <= "40E");
}

// Turns the table back into the notation of kKeyOrder and compares the whole sequence, so a
// missing, additional or moved row fails as well as a misspelled key.
TEST(ResultTable, RowsFollowTheKeyOrder) {
    std::vector<std::string> keys;
    for (const ResultRow& row : resultTable()) {
        std::string key(row.key);
        // A row with a last key covers a range and is written first-last, so 400 and 409 become
        // "400-409". An empty last means the row stands for a single key.
        if (!row.last.empty()) {
            key += "-" + std::string(row.last);
        }
        // Only neighbouring rows with the same key are folded into one. If a key came back later
        // in the table, it would be pushed a second time and the comparison would fail.
        if (keys.empty() || keys.back() != key) { // 850 has one row per length case
            keys.push_back(key);
        }
    }
    EXPECT_EQ(keys, kKeyOrder);
}

// Asks only for a non-empty result, since an empty one is what a key without a row gives. The
// wording of the fixed messages is compared in the next test.
TEST(ResultTable, EveryKeyReachesARow) {
    // Enough data behind the key for every extract; '1' picks an entry of each detail list.
    const std::string data = "1" + std::string(40, 'D');
    for (const std::string& entry : kKeyOrder) {
        // A range entry is probed through its first key only: "400-409" gives "400" and "40A-40E"
        // gives "40A".
        const std::string key = entry.substr(0, 3);
        SCOPED_TRACE(key);
        EXPECT_FALSE(DecodeResponse("<STX>" + key + data + "<ETX>").empty());
    }
}

// Compares the complete decoded text, lead included, so additional text before or after the
// message fails too.
TEST(ResultTable, FixedMessagesAreExact) {
    struct Row {
        const char* key;
        const char* message;
    };
    // The wording is spelled out here instead of being read from resultTable(), so a changed
    // message fails until this list is changed with it.
    static const Row kFixed[] = {
        {"200", "'0'=no errors"},
        {"210", "'0'=no errors"},
        {"211", "'1'=FIT Table was not cleared for some reason"},
        {"21q", "'q'=User Data field is invalid"},
        {"240", "'0'=Password accepted"},
        {"24q", "'q'=Passwords do not match"},
        {"241", "'1'=Password not required in current mode"},
        {"30a", "'a'=Account Number invalid"},
        {"30b", "'b'=amount field invalid"},
        {"30E", "'E'=Requested PIN not available"},
        {"30g", "'g'=Missing field seperator"},
        {"30m", "'m'=Requested key not loaded"},
        {"30s", "'s'=Key number invalid"},
        {"31d", "'d'=Command not activated"},
        {"31E", "'E'=Requested PIN not available"},
        {"31m", "'m'=Selected key not ready"},
        {"31o", "'o'=Substitution table not ready"},
        {"31r", "'r'=Validation data invalid"},
        {"31s", "'s'=Value should be 0-5 or A-Z or a-z"},
        {"31x", "'x'=Length value is incorrect"},
        {"32d", "'d'=Command not activated"},
        {"32m", "'m'=Selected key not ready"},
        {"32o", "'o'=Substitution table not ready"},
        {"32q", "'q'=User Data field is invalid"},
        {"32r", "'r'=Validation data invalid"},
        {"32s", "'s'=Value should be 0-5 or A-Z or a-z"},
        {"33d", "'d'=Command not activated"},
        {"33m", "'m'=Selected key not ready"},
        {"33q", "'q'=User Data field is invalid"},
        {"33s", "'s'=Value should be 0-5 or A-Z or a-z"},
        {"34d", "'d'=Command not activated"},
        {"34m", "'m'=Selected key not ready"},
        {"34q", "'q'=User Data field is invalid"},
        {"34s", "'s'=Value should be 0-5 or A-Z or a-z"},
        {"35d", "'d'=Command not activated"},
        {"35m", "'m'=Selected key not ready"},
        {"35q", "'q'=User Data field is invalid"},
        {"35s", "'s'=Key not 0-5 or A-Z or a-z, or [LEN] not 1-9"},
        {"36d", "'d'=Command not activated"},
        {"36m", "'m'=Selected key not ready"},
        {"36q", "'q'=User Data field is invalid"},
        {"36r", "'r'=Validation Data field is invalid"},
        {"36s", "'s'=Key not 0-5 or A-Z"},
        {"450", "'0'=no errors"},
        {"45q", "'q'=[MF] not 0, 1 or 2"},
        {"45w", "'w'=Message data invalid"},
        {"45y", "'y'=Timeout value not 000 to 255"},
        {"501", "'1'=Switch ID or Data incorrect"},
        {"540", "'0'=no errors"},
        {"541", "'1'=was unable to reset transaction counter"},
        {"55v", "'v'=Key Serial Number not loaded yet"},
        {"56m", "'m'=Selected key not ready"},
        {"56s", "'s'=Value should be 0-5 or A-Z or a-z"},
        {"570", "'0'=no errors"},
        {"57d", "'d'=Command not activated"},
        {"57j", "'j'=Missing 'D' or 'H'"},
        {"57p", "'p'=Table data field invalid"},
        {"580", "'0'=no errors"},
        {"58f", "'f'=Key serial number field invalid"},
        {"58h", "'h'=Missing 'A' or 'D' flag"},
        {"58k", "'k'=Selected key not ready"},
        {"58n", "'n'=Serial numbers do not match"},
        {"58v", "'v'=Serial number not loaded yet"},
        {"81 ", "' ' (space)=no errors"},
        {"81B", "'B'=No card tracks active"},
        {"81b", "'b'=Amount field is invalid"},
        {"81D", "'D'=Error in card track(s)"},
        {"81q", "'q'=User Data field is invalid"},
        {"81w", "'w'=Display Data is invalid"},
        {"83J", "'J'=Card and PIN data present"},
        {"83P", "'P'=PIN data present (No Card data)"},
        {"85C", "'C'=Card data present (OR bad read)"},
        {"85F", "'F'=Failed to complete (aborted)"},
        {"85G", "'G'=In progress (NOT yet complete)"},
        {"85J", "'J'=Card and PIN data present"},
        {"85P", "'P'=PIN data present (No Card data)"},
        {"85S", "'S'=DSN not loaded"},
        {"910", "'0'=Initial Key loaded"},
        {"911", "'0'=Initial Key NOT loaded, see Kestrova display for reason"},
        {"940", "'0'=no errors"},
        {"94c", "'c'=Bad key data"},
        {"94e", "'e'=Key parity incorrect"},
        {"950", "'0'=no errors"},
        {"95c", "'c'=Bad key data"},
        {"95e", "'e'=Key parity incorrect"},
        {"95i", "'i'=Missing 'E' or 'C'"},
        {"95k", "'k'=Selected key not ready"},
        {"960", "'0'=no errors"},
        {"96c", "'c'=Bad key data"},
        {"96e", "'e'=Key parity incorrect"},
        {"96k", "'k'=SSK not ready"},
        {"96l", "'1'=Selected key not ready"},
        {"96u", "'u'=Working key not 0-3 or A-Z or a-z"},
        {"970", "'0'=no errors"},
        {"97f", "'f'=Key serial number field invalid"},
        {"980", "'0'=no errors"},
        {"981", "'1'=Unable to clear one or more keys"},
        {"98q", "'q'=Verification flag invalid or [KEYS] not A, M or W"},
        {"99q", "'q'=DSN is invalid"},
    };
    for (const Row& row : kFixed) {
        SCOPED_TRACE(row.key);
        const std::string want = kLead + row.message;
        // The shortest frame: nothing stands between the key and the end. A fixed message must not
        // depend on data being there.
        EXPECT_EQ(DecodeResponse("<STX>" + std::string(row.key) + "<ETX>"), want);
        // Data behind the result character and the frame kind do not change a fixed message.
        EXPECT_EQ(DecodeResponse("<SI>" + std::string(row.key) + "data<SO>"), want);
    }
}

// Keys are case-sensitive: flipping the case of a result letter reaches no row unless the
// flipped key is listed in its own right.
TEST(ResultTable, KeysAreCaseSensitive) {
    // Counts the keys that were really decoded, because the loop skips many entries and could
    // otherwise pass without checking anything.
    int flipped = 0;
    for (const std::string& entry : kKeyOrder) {
        std::string key = entry.substr(0, 3);
        // The character functions of <cctype> are undefined for negative values other than EOF,
        // and plain char may be signed, hence the cast before they are called.
        const auto last = static_cast<unsigned char>(key[2]);
        if (!std::isalpha(last)) {
            continue;
        }
        // Only the third character is flipped, so 30E becomes 30e. Entries ending in a digit, a
        // space or a dot were skipped above, as they have no case to flip.
        key[2] = static_cast<char>(std::islower(last) ? std::toupper(last) : std::tolower(last));
        // Some keys exist in both cases with different meanings. 81B flips to 81b, which has its
        // own row and would rightly decode to a message, so it is passed over.
        if (isListedKey(key)) {
            continue;
        }
        ++flipped;
        SCOPED_TRACE(key);
        // A key without a row gives an empty string, without even the lead text. The digits behind
        // the key make sure the result isn't empty merely for want of data.
        EXPECT_EQ(DecodeResponse("<STX>" + key + "1234567890<ETX>"), "");
    }
    // Guards against a loop that skips nearly everything, for example after a change to
    // isListedKey that accepts too much.
    EXPECT_GT(flipped, 40);
    // The loop never touches the first character, and Z43 ends in a digit, so the lower-case form
    // of its leading letter is tried by hand. The line after it tries 30e with no data behind the
    // key.
    EXPECT_EQ(DecodeResponse("<STX>z43k<ETX>"), "");
    EXPECT_EQ(DecodeResponse("<STX>30e<ETX>"), "");
}

} // namespace
} // namespace kestrova
