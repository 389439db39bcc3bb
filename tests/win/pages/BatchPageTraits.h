/*
 * Supplies the fixed inputs and expected results that the BatchPageTest template draws on through
 * its Traits parameter. EmPage and AnimalPage expose the same member names, so one test body
 * compiles against either, and a member added to one is needed in the other as soon as a shared
 * test uses it. The data forms chains that must agree: kIdentityTexts, kIdentity, kIdentityTag and
 * kReadFields describe one identity, and kListFile leads to kListLoaded, kListEntries, ListCounter
 * and kListWritten. Some constants are built from earlier ones, so their order of definition
 * matters.
 */
#pragma once
// What tells the two batch writer pages apart in their tests: the page class, its
// identity fields and texts, the reader entries of its identity kind and the tag
// answers that carry it.
#include "pages/batch/CFormatAnimalDlg.h"
#include "pages/batch/CFormatEMDlg.h"
#include "res/resource.h"
#include "tests/win/pages/ScriptedReader.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Stands apart from the refusal cases, which carry their own captions because the wording changes
// from case to case.
inline constexpr wchar_t kErrorCaption[] = L"错误/Error";

// How a refused start is set up, before Write is pressed.
enum class WriteMode { Single, Continuous, FromFile };
// One row of a kRefusals table, filled by position, so the order of the members is part of the
// format. The steps run identity, boxes, texts: a row can enter a complete identity and then spoil
// a single field, as "single country" does when it replaces 0384 with 03.
struct Refusal {
    const char* name;
    WriteMode mode;
    bool identity;                                    // the page's identity is entered first
    std::vector<int> boxes;                           // option boxes then pressed
    std::vector<std::pair<int, const wchar_t*>> texts; // then these field texts
    // The message and caption expected for the refusal. Both are exact strings: capitals and word
    // order differ between rows, such as "Error password" and "Password Error".
    const wchar_t* text;
    const wchar_t* caption;
};

using FieldTexts = std::vector<std::pair<int, std::wstring>>;

// Traits for the page whose identity is a single ten-digit hex number, five bytes long.
struct EmPage {
    using Page = CFormatEMDlg;
    // Has to be a compile-time constant, because it is a template argument of BatchPageFixture;
    // Reopen also sends it to open the page again.
    static constexpr UINT kCommand = ID_TOOLS_FORMAT_EM;
    static constexpr const wchar_t* kLabel = L"Fomat EM";
    static constexpr const wchar_t* kReadText = L"读ID卡/Read ID card";
    static constexpr const wchar_t* kWriteText = L"写ID卡/Format to ID mode";
    static constexpr int kFieldLabel = IDC_FMTEM_HEX_LABEL;
    // The field an identity is typed into and shown in.
    static constexpr int kIdentityField = IDC_FMTEM_HEXID;
    // Control ids with the number of characters each accepts. Ten hex digits go up to FFFFFFFFFF,
    // which is 1099511627775 in decimal, hence 13 for the decimal field.
    static inline const std::vector<std::pair<int, unsigned>> kLimits = {
        {IDC_FMTEM_HEXID, 10}, {IDC_BATCH_PASSWORD, 8}, {IDC_BATCH_NEWPASSWORD, 8}, {IDC_FMTEM_DECID, 13}};

    static inline const FieldTexts kIdentityTexts = {{IDC_FMTEM_HEXID, L"0123456789"}};
    // The typed digits packed two to a byte. kReadFields follows from these bytes: all five give
    // 4886718345, the low four (23456789) give 591751049 and the low three (456789) give 4548489.
    // Change one and the others must follow.
    static inline const Bytes kIdentity{0x01, 0x23, 0x45, 0x67, 0x89};
    static constexpr const wchar_t* kIdentityShown = L"0123456789";
    // Every field a read of the identity's tag fills.
    static inline const FieldTexts kReadFields = {
        {IDC_FMTEM_HEXID, L"0123456789"}, {IDC_FMTEM_DECID, L"4886718345"}, {IDC_FMTEM_DEC4, L"591751049"}, {IDC_FMTEM_DEC3, L"4548489"}};

    // The tag on the antenna, and the answers of a tag with the identity and of another one.
    static constexpr std::optional<Bytes> CScriptedReader::*kTag = &CScriptedReader::tag;
    // The answer for this kind is the bare identity, with no header or checksum around it. It is
    // copied from kIdentity, which therefore has to be defined first.
    static inline const Bytes kIdentityTag = kIdentity;
    // SetUp puts this answer on the antenna, so it must differ from kIdentityTag for a test to
    // tell the two tags apart.
    static inline const Bytes kOtherTag{0x11, 0x11, 0x11, 0x11, 0x11};

    static constexpr const char* kReadEntry = "ReadEM4001";
    // The write entries of the EM4305, HITAG S and T55x7 chips, in chip type order.
    static constexpr const char* kWriteEntries[] = {"WriteEM4001", "HITAG_EM4001", "ATA5567_WriteEM4001"};
    // The EM4305 configuration word a password change writes.
    static inline const Bytes kConfiguration{0x5F, 0x80, 0x11, 0x00};

    static constexpr const wchar_t* kReadCounter = L"Tag counter: 1";
    // One space before the number here, unlike ListCounter, which pads a single digit.
    static constexpr const wchar_t* kBatchCounter = L"Tag counter: 1 0123456789";
    static constexpr const wchar_t* kReadStopped = L"停止连续读标签。/Stop reading.";
    static constexpr const wchar_t* kBatchStopped = L"停止写标签。/Stop writting";

    // A list of two usable lines (the entries) between two that are not, what loading it shows
    // after the file's name, and what writing it shows and writes.
    static constexpr const char* kListFile = "\xEF\xBB\xBF" "0123456789\r\n012345678\r\n01234567890\r\nAAAAAAAAAA\r\n";
    static inline const std::vector<std::wstring> kListLoaded = {
        L"A total of 2 data.",
        L"跳过的行（长度不是 10 个字符）：2（第 2, 3 行）/Lines skipped, not 10 characters long: 2 (lines 2, 3)"};
    static inline const std::vector<std::wstring> kListEntries = {L"0123456789", L"AAAAAAAAAA"};
    // Right-aligns the count to two characters: 1 gives "Tag counter:  1 0123456789" with two
    // spaces, 12 gives one space. Longer numbers are neither padded nor cut.
    static std::wstring ListCounter(int count, const std::wstring& identity)
    {
        const std::wstring number = std::to_wstring(count);
        return L"Tag counter: " + std::wstring(number.size() < 2 ? 1 : 0, L' ') + number + L" " + identity;
    }
    // Matches kListEntries item by item. The parentheses in Bytes(5, 0xAA) make five bytes of
    // 0xAA; braces would list the two values 5 and 0xAA.
    static inline const std::vector<Bytes> kListWritten = {kIdentity, Bytes(5, 0xAA)};
    // The fields while a list runs.
    static inline const FieldTexts kListFields = {{IDC_FMTEM_HEXID, L"0123456789"}};
    static constexpr const wchar_t* kListFinished = L"标签写完了/Finish Writting!";
    // Nine characters, one short, so the only line is skipped and the total is 0. It ends in a
    // bare line feed, while kListFile uses CR LF.
    static constexpr const char* kUnusableList = "012345678\n";
    static constexpr const wchar_t* kUnusableListTotal = L"A total of 0 data.";
    static constexpr const wchar_t* kListUnreadable = L"不能打开文件/This file can't open!";

    // No row enters the identity first; the ID rows type nine digits themselves. The same bad ID
    // is tried in Single and Continuous mode and must give the same message in both, which is not
    // so on the animal page.
    static inline const std::vector<Refusal> kRefusals = {
        {"short password", WriteMode::Single, false, {IDC_BATCH_CHECK_PASSWORD}, {{IDC_BATCH_PASSWORD, L"1234567"}},
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
        {"missing new password", WriteMode::Single, false, {IDC_BATCH_CHECK_CHANGEPW}, {{IDC_BATCH_PASSWORD, L"11223344"}},
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
        {"nine-digit ID", WriteMode::Single, false, {}, {{IDC_FMTEM_HEXID, L"012345678"}},
         L"请输入10位16进制ID号/Please input 10 ID in hex!", L"ID号错误/Error ID"},
        {"nine-digit ID for a batch", WriteMode::Continuous, false, {}, {{IDC_FMTEM_HEXID, L"012345678"}},
         L"请输入10位16进制ID号/Please input 10 ID in hex!", L"ID号错误/Error ID"},
    };
};

// An animal record: national code 0123456789, country code 0384 (900), both flags, user data ABCDEF.
inline const Bytes kAnimalRecord{0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84, 0x01, 0x01, 0xAB, 0xCD, 0xEF};

// A ReadAnimalID answer: header, codes, flags, two checksum bytes, user data.
inline Bytes AnimalAnswerOf(const Bytes& record, unsigned char dataBlock = 1, unsigned char second = 1)
{
    // The record needs at least 12 bytes, since indexes up to 11 are read without a check. Bytes 0
    // to 6 (codes) and 9 to 11 (user data) are copied; 7 and 8 are not, as the flags come from the
    // two parameters. The checksum bytes are fixed fillers, not computed from the record.
    return {0x0E,      record[0], record[1], record[2], record[3], record[4], record[5], record[6],
            dataBlock, second,    0x12,      0x34,      record[9], record[10], record[11]};
}

// The three hex fields, then their decimal counterparts in the same order.
inline constexpr int kAnimalCodeFields[] = {IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_HEXUSER,
                                            IDC_FMTAN_DECNATIONAL, IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER};

// Traits for the page whose identity is split over three fields: national code, country code and
// user data.
struct AnimalPage {
    using Page = CFormatAnimalDlg;
    static constexpr UINT kCommand = ID_TOOLS_FORMAT_ANIMAL;
    static constexpr const wchar_t* kLabel = L"Fomat Animal";
    static constexpr const wchar_t* kReadText = L"读动物标签/Read tag";
    static constexpr const wchar_t* kWriteText = L"写动物标签/Format to ISO11784/85 mode";
    static constexpr int kFieldLabel = IDC_FMTAN_NATIONAL_LABEL;
    static constexpr int kIdentityField = IDC_FMTAN_HEXNATIONAL;
    // The decimal limits fit the ISO 11784 ranges: a 38-bit national code goes up to 274877906943
    // (12 digits) and a 10-bit country code up to 1023 (4). Six hex digits of user data reach
    // 16777215 (8).
    static inline const std::vector<std::pair<int, unsigned>> kLimits = {
        {IDC_FMTAN_HEXNATIONAL, 10}, {IDC_FMTAN_HEXCOUNTRY, 4},  {IDC_FMTAN_HEXUSER, 6},
        {IDC_BATCH_PASSWORD, 8},     {IDC_BATCH_NEWPASSWORD, 8}, {IDC_FMTAN_DECNATIONAL, 12},
        {IDC_FMTAN_DECCOUNTRY, 4},   {IDC_FMTAN_DECUSER, 8}};

    static inline const FieldTexts kIdentityTexts = {
        {IDC_FMTAN_HEXNATIONAL, L"0123456789"}, {IDC_FMTAN_HEXCOUNTRY, L"0384"}, {IDC_FMTAN_HEXUSER, L"ABCDEF"}};
    static inline const Bytes kIdentity = kAnimalRecord;
    // The three hex fields joined, 10 + 4 + 6 = 20 digits, the same form as a list line. The two
    // flag bytes of the record are left out.
    static constexpr const wchar_t* kIdentityShown = L"01234567890384ABCDEF";
    // The decimal fields carry no leading zeros: 0384 becomes 900, and ABCDEF becomes 11259375.
    static inline const FieldTexts kReadFields = {
        {IDC_FMTAN_HEXNATIONAL, L"0123456789"}, {IDC_FMTAN_HEXCOUNTRY, L"0384"}, {IDC_FMTAN_HEXUSER, L"ABCDEF"},
        {IDC_FMTAN_DECNATIONAL, L"4886718345"}, {IDC_FMTAN_DECCOUNTRY, L"900"},  {IDC_FMTAN_DECUSER, L"11259375"}};

    // A pointer to member, which PutTag assigns through and TakeTagAway resets. Animal answers
    // live in a different member of the reader from the one EmPage uses.
    static constexpr std::optional<Bytes> CScriptedReader::*kTag = &CScriptedReader::animal;
    static inline const Bytes kIdentityTag = AnimalAnswerOf(kAnimalRecord);
    // The codes and user data are all 0x22, but the flags stay 1 and 1, because AnimalAnswerOf
    // takes them from its default arguments.
    static inline const Bytes kOtherTag = AnimalAnswerOf(Bytes(12, 0x22));

    static constexpr const char* kReadEntry = "ReadAnimalID";
    // Same chip order as in EmPage, so an index means the same chip on both pages.
    static constexpr const char* kWriteEntries[] = {"WriteAnimalID", "HITAG_AnimalTag", "ATA5567_WriteAnimalID"};
    static inline const Bytes kConfiguration{0x8F, 0x0C, 0x12, 0x00};

    static constexpr const wchar_t* kReadCounter = L"Tag Counter: 1";
    static constexpr const wchar_t* kBatchCounter = L"Tag Counter: 1 01234567890384ABCDEF";
    static constexpr const wchar_t* kReadStopped = L"停止连续读标签/Stop Writting.";
    static constexpr const wchar_t* kBatchStopped = L"停止写标签/Stop Writting.";

    static constexpr const char* kListFile = "01234567890384ABCDEF\r\n0123456789038ABCDEF\r\n01234567890384ABCDEF0\r\n"
                                             "3FFFFFFFFF03FF000001\r\n";
    static inline const std::vector<std::wstring> kListLoaded = {
        L"A total of 2 data",
        L"跳过的行（长度不是 20 个字符）：2（第 2, 3 行）/Lines skipped, not 20 characters long: 2 (lines 2, 3)"};
    static inline const std::vector<std::wstring> kListEntries = {L"01234567890384ABCDEF", L"3FFFFFFFFF03FF000001"};
    // No padding, so a count of 1 with the first entry gives exactly kBatchCounter.
    static std::wstring ListCounter(int count, const std::wstring& identity)
    {
        return L"Tag Counter: " + std::to_wstring(count) + L" " + identity;
    }
    // Each 20-digit line gives 10 bytes, and the record has 12: the two flags, 1 and 1, sit
    // between the country code and the user data. So 3FFFFFFFFF 03FF 000001 ends in 1, 1, 00, 00,
    // 01.
    static inline const std::vector<Bytes> kListWritten = {kAnimalRecord,
                                                           Bytes{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 1, 1, 0x00, 0x00, 0x01}};
    // A list batch shows no fields.
    static inline const FieldTexts kListFields = {{IDC_FMTAN_HEXNATIONAL, L""}, {IDC_FMTAN_HEXCOUNTRY, L""}, {IDC_FMTAN_HEXUSER, L""},
                                                  {IDC_FMTAN_DECNATIONAL, L""}, {IDC_FMTAN_DECCOUNTRY, L""}, {IDC_FMTAN_DECUSER, L""}};
    // Ends in a full-width exclamation mark, where EmPage's text has the ASCII one, so the two
    // strings are not equal.
    static constexpr const wchar_t* kListFinished = L"标签写完了/Finish Writting！";
    static constexpr const char* kUnusableList = "0123456789038ABCDEF\n";
    static constexpr const wchar_t* kUnusableListTotal = L"A total of 0 data";
    static constexpr const wchar_t* kListUnreadable = L"不能打开文件/The file can't open!";

    // "Continuous" checks the codes first, even with a bad password; "From File" the passwords
    // alone, without reading the fields; a single write the codes, in its own words.
    static inline const std::vector<Refusal> kRefusals = {
        {"continuous national", WriteMode::Continuous, true, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_FMTAN_HEXNATIONAL, L"012345678"}, {IDC_BATCH_PASSWORD, L""}, {IDC_BATCH_NEWPASSWORD, L""}},
         L"请输入10位16进制国内代码/Please input 10 National code in Hex!", L"国内代码错误/National Code Error"},
        {"continuous country", WriteMode::Continuous, true, {}, {{IDC_FMTAN_HEXCOUNTRY, L"384"}},
         L"请输入4位16进制国家代码/Please input 4 country Code in Hex!", L"国家代码错误/Country Code Error"},
        {"continuous user data", WriteMode::Continuous, true, {}, {{IDC_FMTAN_HEXUSER, L""}},
         L"请输入6位16进制尾部代码/Please input 6 user data in Hex!", L"尾部代码错误/User Data Error"},
        {"continuous password", WriteMode::Continuous, true, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_BATCH_PASSWORD, L"1122334"}, {IDC_BATCH_NEWPASSWORD, L"55667788"}},
         L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"},
        {"continuous new password", WriteMode::Continuous, true, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_BATCH_PASSWORD, L"11223344"}, {IDC_BATCH_NEWPASSWORD, L"5566778"}},
         L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"},
        {"list password", WriteMode::FromFile, false, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_BATCH_PASSWORD, L"1122334"}, {IDC_BATCH_NEWPASSWORD, L""}},
         L"请输入8位16进制密码/please input 8 password in Hex!", L"密码错误/Error Password"},
        {"list new password", WriteMode::FromFile, false, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_BATCH_PASSWORD, L"11223344"}, {IDC_BATCH_NEWPASSWORD, L""}},
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error Password"},
        {"single national", WriteMode::Single, true, {}, {{IDC_FMTAN_HEXNATIONAL, L""}},
         L"请输入10位16进制国内代码/please input 10 national ID in hex!", L"国内代码错误/Error national Code"},
        {"single country", WriteMode::Single, true, {}, {{IDC_FMTAN_HEXCOUNTRY, L"03"}},
         L"请输入4位16进制国家代码/please input 4 country ID in hex!", L"国家代码错误/Error country Code"},
        {"single user data", WriteMode::Single, true, {}, {{IDC_FMTAN_HEXUSER, L"ABCDE"}},
         L"请输入6位16进制尾部代码/please input 6 user data in hex!", L"尾部代码错误/Error user data"},
        {"single password", WriteMode::Single, true, {IDC_BATCH_CHECK_CHANGEPW},
         {{IDC_BATCH_PASSWORD, L"112233"}, {IDC_BATCH_NEWPASSWORD, L"55667788"}},
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
    };
};
