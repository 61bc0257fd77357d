/*
 * Tests the state block reader and writer together. Each hostile blob must be refused with its
 * expected error. A written block must hold a fixed header, a length and zero-ended XML text, and
 * read back to the same tree. The reader must take the declared length, cut short by the data or
 * by a zero byte, and accept case, declarations, comments, references and nesting up to the bound.
 */
#include "plugin/StateBlock.h"

#include "plugin/StateTestBlobs.h"

#include <gtest/gtest.h>

using namespace vornel::state;
using vornel::test::makeStateBlock;

namespace
{
// Every test reads through this, so each expects the root tag "PARAMETERS"; the size is narrowed
// to the int the reader takes.
BlockContents read (const juce::MemoryBlock& block)
{
    return readStateBlock (block.getData(), static_cast<int> (block.getSize()), "PARAMETERS");
}
} // namespace

TEST (StateBlock, HostileBlocksAreRefusedForTheRightReason)
{
    for (const auto& hostile : vornel::test::hostileStateBlocks())
    {
        const auto contents = read (hostile.block);
        EXPECT_EQ (contents.xml, nullptr) << hostile.name;
        // Compared as ints so a mismatch prints both error codes by number.
        EXPECT_EQ (static_cast<int> (contents.error), static_cast<int> (hostile.expected)) << hostile.name;
    }
}

TEST (StateBlock, WrittenLayoutIsTheFrameworksXmlInBytes)
{
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("VORNEL_STATE_VERSION", 10);
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("id", "INPUT_GAIN");
    child->setAttribute ("value", 1.5);

    // Filled beforehand so the test shows that writing replaces the block's old bytes instead of
    // adding to them.
    juce::MemoryBlock block ("stale content that must go", 26);
    writeStateBlock (root, block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The layout is 4 header bytes, a 4-byte little-endian length, the text, then one zero, so the
    // length is the size minus 9: a 130-byte block declares 121.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (block.getSize() - 9));
    EXPECT_EQ (text, R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS VORNEL_STATE_VERSION="10"><PARAM id="INPUT_GAIN" value="1.5"/></PARAMETERS>)");

    const auto contents = read (block);
    ASSERT_NE (contents.xml, nullptr);
    // The second argument keeps attribute order significant, so the read-back must match the
    // written order too.
    EXPECT_TRUE (contents.xml->isEquivalentTo (&root, false));
}

TEST (StateBlock, TextIsTheDeclaredLengthCutByTheDataOrAZero)
{
    // The text is min(N, size - 8) bytes from offset 8, ending early at a zero byte; the
    // terminating zero itself is not needed.
    const std::string text = "<PARAMETERS a=\"1\"/>";
    const auto length = (std::int64_t) text.size();

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] {
        { "as written", makeStateBlock (text) },
        { "length beyond the data, with its zero", makeStateBlock (text, 100000) },
        { "length beyond the data, no zero", makeStateBlock (text, 100000, false) },
        { "exact length, no zero", makeStateBlock (text, length, false) },
        { "shorter length, bytes after it", makeStateBlock (text + "<garbage", length, false) },
        { "zero inside the length", makeStateBlock (text + std::string (1, '\0') + "garbage", length + 8) },
    };

    for (const auto& c : cases)
    {
        const auto contents = read (c.block);
        ASSERT_NE (contents.xml, nullptr) << c.name;
        EXPECT_EQ (contents.error, BlockError::none) << c.name;
        EXPECT_EQ (contents.xml->getStringAttribute ("a"), "1") << c.name;
    }

    // A length that cuts the markup leaves text that is refused.
    EXPECT_EQ (read (makeStateBlock (text, length - 3, false)).xml, nullptr);
}

TEST (StateBlock, AcceptedVariations)
{
    BlockContents contents;

    // The root tag is compared ignoring case.
    contents = read (makeStateBlock ("<parameters/>"));
    ASSERT_NE (contents.xml, nullptr);
    EXPECT_EQ (contents.xml->getTagName(), "parameters");

    // The declaration, comments and the references the writer itself produces.
    contents = read (makeStateBlock (R"(<?xml version="1.0"?><!-- note --><PARAMETERS n="&#233;t&#xE9; &amp; &quot;x&quot;&#10;"><![CDATA[<a>]]></PARAMETERS>)"));
    ASSERT_NE (contents.xml, nullptr);
    // Both the decimal and the hex reference decode to the same accented letter.
    EXPECT_EQ (contents.xml->getStringAttribute ("n"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 & \"x\"\n")));

    // Nesting up to the bound is fine.
    contents = read (makeStateBlock (vornel::test::nested ("PARAMETERS", maxElementDepth)));
    EXPECT_NE (contents.xml, nullptr);
}
