/*
 * Tests decodeKeyedArchive on archives built with KeyedArchiveWriter. A well-formed archive must
 * decode the same from binary and XML. Damaged archives must fail with a non-empty error. Crafted
 * archives probe the limits on nesting depth, value count, total value size, NUL bytes and input
 * size. Each call names the top key "root" and passes an error string, and several tests pin its
 * exact wording. KeyedArchiveLimits supplies the defaults; only the last test lowers maxBytes.
 */
#include "platform/plist/KeyedArchive.h"

#include <gtest/gtest.h>

#include "platform/base/FileManager.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt {
namespace {

using testing::KeyedArchiveWriter;

TEST(KeyedArchive, ReadsDictionariesObjectsAndValuesInBothForms) {
    KeyedArchiveWriter w;
    const auto url = w.addNSURL("file:///tmp/M/");
    // Dictionary entries are object-table indexes, so -7 and "text" are added as objects of their
    // own before the dictionary refers to them.
    const auto inner = w.addDictionary({{"n", w.addInteger(-7)}, {"s", w.addString("text")}});
    // The members mix a reference, an inline integer and reference 0, which the writer always
    // fills with "$null" and which must decode as null.
    const auto root = w.addObject("Custom", {{"url", KeyedArchiveWriter::ref(url)},
                                             {"inner", KeyedArchiveWriter::ref(inner)},
                                             {"inline", KeyedArchiveWriter::integer(3)},
                                             {"nothing", KeyedArchiveWriter::ref(0)}});
    // The binary overload taking an index wraps it in a reference itself, while xml needs the
    // reference made explicitly; both encodings must give the same tree.
    for (const std::string& bytes : {w.binary(root), w.xml(KeyedArchiveWriter::ref(root))}) {
        std::string error;
        auto value = decodeKeyedArchive(bytes, "root", &error);
        ASSERT_TRUE(value) << error;
        const auto* dict = value->dictionary();
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->className, "Custom");
        ASSERT_TRUE(dict->find("inline") && dict->find("inline")->integer());
        EXPECT_EQ(*dict->find("inline")->integer(), 3);
        EXPECT_TRUE(dict->find("nothing")->isNull());
        const auto* urlDict = dict->find("url")->dictionary();
        ASSERT_TRUE(urlDict);
        EXPECT_EQ(urlDict->className, "NSURL");
        EXPECT_EQ(*urlDict->find("NS.relative")->string(), "file:///tmp/M/");
        const auto* innerDict = dict->find("inner")->dictionary();
        ASSERT_TRUE(innerDict);
        EXPECT_EQ(*innerDict->find("n")->integer(), -7);
        EXPECT_EQ(*innerDict->find("s")->string(), "text");
        // A key the object never had gives nullptr, unlike "nothing", which exists and holds null.
        EXPECT_EQ(dict->find("missing"), nullptr);
    }
}

TEST(KeyedArchive, DamagedArchivesGiveNone) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"garbage", "this is not a property list at all \x01\x02\x03"});
    {
        KeyedArchiveWriter w;
        // The table here holds only "$null" at index 0, so reference 99 points past its end.
        cases.push_back({"top refers past the table", w.binary(std::uint64_t{99})});
    }
    {
        KeyedArchiveWriter w;
        // The class record takes index 1 and the object index 2, so 1234 lies far past the table.
        const auto root = w.addObject("Custom", {{"x", KeyedArchiveWriter::ref(1234)}});
        cases.push_back({"member refers past the table", w.binary(root)});
    }
    {
        KeyedArchiveWriter w;
        // 77 is passed as a raw index rather than an added object, so the value reference dangles
        // while the key "k" was added properly.
        const auto root = w.addDictionary({{"k", 77}});
        cases.push_back({"dictionary value past the table", w.binary(root)});
    }
    {
        KeyedArchiveWriter w;
        // The top entry is an inline integer instead of a UID reference.
        cases.push_back({"top is not a reference", w.binary(KeyedArchiveWriter::integer(1))});
    }
    {
        KeyedArchiveWriter w;
        // Reference 0 is the "$null" object, so the root decodes to nothing, and that must count
        // as a failure.
        cases.push_back({"top is the null object", w.binary(std::uint64_t{0})});
    }
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeKeyedArchive(c.bytes, "root", &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(KeyedArchive, CyclesAndSharedReferencesStayBounded) {
    {
        // An object that contains itself.
        KeyedArchiveWriter w;
        // Index 1 is the class record and 2 the object itself, so ref(2) makes the object its own
        // member; the assertion pins that numbering.
        const auto self = w.addObject("Loop", {{"me", KeyedArchiveWriter::ref(2)}});
        ASSERT_EQ(self, 2u);
        std::string error;
        EXPECT_FALSE(decodeKeyedArchive(w.binary(self), "root", &error));
        // The expected error is the depth one, so the self-reference is followed until the depth
        // cap stops it.
        EXPECT_EQ(error, "nesting too deep");
    }
    {
        // Each level refers to the next twice: 2^15 values if walked naively,
        // within the depth cap.
        KeyedArchiveWriter w;
        // Each pass adds a class and an object whose two entries both refer to the previous level.
        // Fifteen levels stay small on disk yet reach 2^15 leaf visits if each shared reference is
        // walked again.
        std::uint64_t next = w.addInteger(1);
        for (int level = 0; level < 15; ++level) {
            plist_t pair = plist_new_array();
            plist_array_append_item(pair, KeyedArchiveWriter::ref(next));
            plist_array_append_item(pair, KeyedArchiveWriter::ref(next));
            next = w.addObject("NSArray", {{"NS.objects", pair}});
        }
        std::string error;
        EXPECT_FALSE(decodeKeyedArchive(w.binary(next), "root", &error));
        // The count limit must trip here, since 15 levels stay under the depth cap.
        EXPECT_EQ(error, "too many values");
    }
    {
        // One long text referred to thousands of times: a small archive that
        // would be copied out to hundreds of megabytes.
        KeyedArchiveWriter w;
        // 40000 bytes referred to 9000 times makes 360,000,000 bytes of text if each reference is
        // copied out, while the archive stores the text once.
        const auto text = w.addString(std::string(40000, 'x'));
        plist_t refs = plist_new_array();
        for (int i = 0; i < 9000; ++i) plist_array_append_item(refs, KeyedArchiveWriter::ref(text));
        const std::string bytes = w.binary(w.addObject("NSArray", {{"NS.objects", refs}}));
        // Keeping the input under maxBytes makes sure the refusal comes from the decoded size and
        // not from the input-size check.
        ASSERT_LE(bytes.size(), KeyedArchiveLimits{}.maxBytes);
        std::string error;
        EXPECT_FALSE(decodeKeyedArchive(bytes, "root", &error));
        EXPECT_EQ(error, "values too large");
    }
}

TEST(KeyedArchive, DeepInlineNestingWithinTheSizeCapIsRefused) {
    KeyedArchiveWriter w;
    plist_t outer = plist_new_array();
    plist_t current = outer;
    // 12000 inline arrays, each nested in the last, with no references at all: the depth cap must
    // stop plain nesting as well as reference chains.
    for (int level = 0; level < 12000; ++level) {
        plist_t inner = plist_new_array();
        plist_array_append_item(current, inner);
        current = inner;
    }
    const auto root = w.add(outer);
    const std::string bytes = w.binary(root);
    // As above, the bytes fit the input limit, so only the depth check can refuse them.
    ASSERT_LE(bytes.size(), KeyedArchiveLimits{}.maxBytes);
    std::string error;
    EXPECT_FALSE(decodeKeyedArchive(bytes, "root", &error));
    EXPECT_EQ(error, "nesting too deep");
}

TEST(KeyedArchive, ATextOrKeyHoldingANulByteIsRefusedWithoutAborting) {
    // libplist asserts when asked for either; both must give none instead.
    for (const char* name : {"keyed-archive-nul-in-text.plist", "keyed-archive-nul-in-key.plist"}) {
        // readFile gives an optional, and the assertion stops a case whose file could not be read.
        auto bytes = readFile(std::string(ZT_FIXTURES) + "/" + name);
        ASSERT_TRUE(bytes) << name;
        std::string error;
        EXPECT_FALSE(decodeKeyedArchive(*bytes, "root", &error)) << name;
        EXPECT_EQ(error, "text holding a NUL byte") << name;
    }
}

TEST(KeyedArchive, OversizedInputIsRefusedBeforeParsing) {
    KeyedArchiveWriter w;
    const auto root = w.addString("x");
    const std::string bytes = w.binary(root);
    KeyedArchiveLimits limits;
    // One byte under the archive's own size, the largest limit that still refuses it.
    limits.maxBytes = bytes.size() - 1;
    std::string error;
    EXPECT_FALSE(decodeKeyedArchive(bytes, "root", &error, limits));
    EXPECT_EQ(error, "archive too large");
    // The same bytes decode with the default limits and the defaulted key and error arguments, so
    // only the lowered limit caused the refusal.
    EXPECT_TRUE(decodeKeyedArchive(bytes));
}

}  // namespace
}  // namespace zt
