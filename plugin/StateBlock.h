#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** The block a host keeps for us inside its project: the framework's XML-in-bytes layout
    (magic "VC2!", the text length N, N bytes of UTF-8 XML, a zero byte). A host may hand back
    anything, so reading checks every field and the text itself before the XML parser sees it. */
namespace vornel::state
{
/** Deeper than any state we write (about five levels) but far from what the parser's recursion
    can take on a host thread's small stack. */
inline constexpr int maxElementDepth = 32;

inline constexpr juce::uint32 blockMagicNumber = 0x21324356;

enum class BlockError
{
    none,
    tooShort,  ///< 8 bytes or less
    badMagic,  ///< first four bytes are not the magic number
    badLength, ///< N read as a signed integer is 0 or negative
    invalidUtf8,
    declaration, ///< a DOCTYPE or other declaration: the parser expands its entities without bound
    tooDeep,     ///< elements nest deeper than maxElementDepth
    malformed,   ///< markup the parser would misread (stray '<', unknown entity, open quote ...)
    notXml,      ///< the parser found no element
    wrongRoot    ///< the root's tag is not the expected one (compared ignoring case)
};

struct BlockContents
{
    std::unique_ptr<juce::XmlElement> xml;
    BlockError error = BlockError::none;
};

/** Checks the block and parses its text; on any failure the result holds no element and says
    why. The text is the bytes from offset 8, min(N, size - 8) of them, ending early at the first
    zero byte; the terminating zero itself is not required. */
BlockContents readStateBlock (const void* data, int sizeInBytes, juce::StringRef requiredRootTag);

/** Levels of elements from this one down to its deepest descendant (an element alone is 1). */
int nestingDepth (const juce::XmlElement& element) noexcept;

/** Replaces dest's content with the element as one line of XML in the block layout. */
void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& dest);

/** Scans XML text (without zero bytes) for what the parser must not see: declarations,
    nesting deeper than maxElementDepth, entities other than the five named ones and numeric
    character references of real characters, and tags the parser would read differently. */
BlockError checkXmlMarkup (const char* text, size_t numBytes) noexcept;
} // namespace vornel::state
