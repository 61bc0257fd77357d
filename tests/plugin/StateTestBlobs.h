/*
 * Builds plugin state blocks by hand (magic, declared text length, text, optional terminating
 * zero) and a list of malformed ones, each named and paired with the BlockError the reader must
 * report. makeStateBlock can get any header field wrong on request, and nested builds deeply
 * nested markup. hostileStateBlocks combines them into cases on the header, UTF-8, document shape,
 * declarations, element depth and malformed markup.
 */
#pragma once

#include "plugin/StateBlock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornel::test
{
/** A state block around any text: magic, length (the text's length unless given), the text
    and, unless asked not to, the terminating zero. */
inline juce::MemoryBlock makeStateBlock (const std::string& text,
                                         std::int64_t declaredLength = -1,
                                         bool terminatingZero = true,
                                         juce::uint32 magic = vornel::state::blockMagicNumber)
{
    juce::MemoryOutputStream out;
    // The magic and the length go out as four-byte ints through juce::MemoryOutputStream, which
    // writes them little-endian, so the header is always eight bytes.
    out.writeInt (static_cast<int> (magic));
    // A negative declaredLength means the text's own size; a larger value is narrowed to int, so
    // 0xfffffffb is written with the same bits as -5.
    out.writeInt (static_cast<int> (declaredLength < 0 ? static_cast<std::int64_t> (text.size()) : declaredLength));
    // The text is copied byte for byte, so cases can carry invalid UTF-8 and leave out the
    // terminator.
    out.write (text.data(), text.size());
    if (terminatingZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// Puts depth opening tags before the same number of closing tags: nested ("a", 2) gives
// <a><a></a></a>, seven characters a level for a one-letter tag.
inline std::string nested (const std::string& tag, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + tag + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + tag + ">";
    return text;
}

struct HostileBlock
{
    const char* name;
    juce::MemoryBlock block;
    vornel::state::BlockError expected;
};

/** Blocks a host might hand back that must be refused before (or by) the XML parser. */
inline std::vector<HostileBlock> hostileStateBlocks()
{
    using vornel::state::BlockError;
    const std::string valid = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="INPUT_GAIN" value="3"/></PARAMETERS>)";

    std::vector<HostileBlock> blocks;
    blocks.push_back ({ "empty", juce::MemoryBlock(), BlockError::tooShort });
    // Eight header bytes, a declared length of zero and no text or zero byte after them; expected
    // as tooShort, not badLength.
    blocks.push_back ({ "header only", makeStateBlock ("", 0, false), BlockError::tooShort });
    blocks.push_back ({ "wrong magic", makeStateBlock (valid, -1, true, 0x3f324356), BlockError::badMagic });
    blocks.push_back ({ "length zero", makeStateBlock (valid, 0), BlockError::badLength });
    blocks.push_back ({ "length negative", makeStateBlock (valid, 0xfffffffbLL), BlockError::badLength });
    // These four each break a different UTF-8 rule: a three-byte sequence with its last byte
    // missing, an overlong form, an encoded surrogate, and a four-byte lead byte with nothing
    // after it.
    blocks.push_back ({ "cut UTF-8 sequence", makeStateBlock ("<PARAMETERS a=\"\xe2\x82\"/>"), BlockError::invalidUtf8 });
    blocks.push_back ({ "overlong UTF-8", makeStateBlock ("<PARAMETERS a=\"\xc0\xaf\"/>"), BlockError::invalidUtf8 });
    blocks.push_back ({ "UTF-8 surrogate", makeStateBlock ("<PARAMETERS a=\"\xed\xa0\x80\"/>"), BlockError::invalidUtf8 });
    blocks.push_back ({ "lead byte at the end", makeStateBlock ("<PARAMETERS/>\xf0"), BlockError::invalidUtf8 });
    // No terminating zero, so the incomplete sequence ends the data itself instead of being
    // followed by another byte.
    blocks.push_back ({ "UTF-8 sequence cut by the end of the data", makeStateBlock ("<PARAMETERS/>\xe2\x82", -1, false),
                        BlockError::invalidUtf8 });
    blocks.push_back ({ "not XML", makeStateBlock ("hello"), BlockError::notXml });
    // Declares twelve text bytes but carries only the terminating zero; expected as notXml rather
    // than a length error.
    blocks.push_back ({ "empty text", makeStateBlock ("", 12), BlockError::notXml });
    blocks.push_back ({ "unclosed root", makeStateBlock ("<PARAMETERS><PARAM id=\"INPUT_GAIN\"/>"), BlockError::notXml });
    blocks.push_back ({ "wrong root", makeStateBlock ("<PRESET><PARAM id=\"INPUT_GAIN\" value=\"3\"/></PRESET>"),
                        BlockError::wrongRoot });
    // Two entities that refer to each other; expected as a declaration error, the same as the
    // entity-free DOCTYPE behind a comment in the next case.
    blocks.push_back ({ "entity loop in a DOCTYPE",
                        makeStateBlock (R"(<?xml version="1.0"?><!DOCTYPE PARAMETERS [<!ENTITY a "&b;&b;"><!ENTITY b "&a;&a;">]><PARAMETERS x="&a;"/>)"),
                        BlockError::declaration });
    blocks.push_back ({ "doctype after a comment", makeStateBlock ("<!-- x --><!DOCTYPE x><PARAMETERS/>"), BlockError::declaration });
    // 200000 levels of <a> add 1.4 million characters of text, far past maxElementDepth.
    blocks.push_back ({ "deep nesting", makeStateBlock ("<PARAMETERS>" + nested ("a", 200000) + "</PARAMETERS>"),
                        BlockError::tooDeep });
    // maxElementDepth + 1 PARAMETERS elements, the root among them, so the limit is exceeded by
    // exactly one.
    blocks.push_back ({ "one level too deep", makeStateBlock (nested ("PARAMETERS", vornel::state::maxElementDepth + 1)),
                        BlockError::tooDeep });
    // From here to the end the markup is not well formed: unknown or misplaced entity references,
    // character references to NUL or above U+10FFFF, an unclosed quote, a space after <, and
    // processing instructions among the root's children.
    blocks.push_back ({ "unknown entity", makeStateBlock ("<PARAMETERS x=\"&foo;\"/>"), BlockError::malformed });
    blocks.push_back ({ "entity that is markup", makeStateBlock ("<PARAMETERS>&<a><a>;</PARAMETERS>"), BlockError::malformed });
    blocks.push_back ({ "reference to NUL", makeStateBlock ("<PARAMETERS x=\"&#0;\"/>"), BlockError::malformed });
    blocks.push_back ({ "reference past Unicode", makeStateBlock ("<PARAMETERS x=\"&#x110000;\"/>"), BlockError::malformed });
    blocks.push_back ({ "open quote", makeStateBlock ("<PARAMETERS x=\"1/>"), BlockError::malformed });
    blocks.push_back ({ "gap after <", makeStateBlock ("< PARAMETERS/>"), BlockError::malformed });
    // Found by fuzzing: the parser never returns from this one.
    blocks.push_back ({ "processing instruction inside the root",
                        makeStateBlock ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"INPUT_GAIN\"/><?xml x?>\n<PARAMETERS a=\"1\"/>\n</PARAMETERS>"),
                        BlockError::malformed });
    // A quote the parser does not read as one: the instruction stands among the children for the
    // parser, inside a value for a reader that pairs the quotes (the parser then loops without end).
    blocks.push_back ({ "processing instruction behind an unpaired quote",
                        makeStateBlock ("<?xml version=\"1.0\"?>\n<PARAMETERS V=\"10\">\n<PARAM id=\"INPUT_GAIN\" >\n<PARAMETERS V=\"10\">\n"
                                        "<PARAM id=\"SAT_MAvalue=\"4\"/><?xml version=\"1.0\" encoding=\"UTue=\"1\"/>\n"
                                        "<PARAM il=\"CONSF-8\"?>OLE_AMOUNT\" val\n<PARAMETERS Lue=\"55\"/>\n</PARAM=\"250\" MAETERS>"),
                        BlockError::malformed });
    return blocks;
}
} // namespace vornel::test
