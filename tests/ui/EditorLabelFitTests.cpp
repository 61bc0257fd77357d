// Every label of the editor is drawn whole: no "CO..." for "COLOR".

#include "EditorUserSupport.h"

namespace
{
using namespace vornel::test::ui;

/** Why a label's text would not be drawn whole, or empty when it is. JUCE squeezes a line down
    to the label's minimum horizontal scale (the font's default when the label sets none) and
    cuts it with an ellipsis beyond that. */
juce::String whyNotWhole (const juce::Label& label)
{
    // Surrounding blanks are trimmed, so an empty or all-blank label passes at once; this also
    // keeps getGlyph (0) below from reading a glyph that does not exist.
    const auto text = label.getText().trim();
    if (text.isEmpty())
        return {};
    // The const_cast is needed because getLookAndFeel and the look-and-feel's label queries take a
    // non-const label; nothing here changes the label.
    auto& lf = const_cast<juce::Label&> (label).getLookAndFeel();
    const auto font = lf.getLabelFont (const_cast<juce::Label&> (label));
    // The text gets the label's local bounds less the border the look-and-feel keeps around it.
    const auto area = lf.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds());

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto& first = glyphs.getGlyph (0);
    const auto& last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1);
    // The width runs from the first glyph's left edge to the last glyph's right edge.
    const float width = last.getRight() - first.getLeft();
    const float scale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                 : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    // The text is cut only if it is still too wide after squeezing. For example, width 120 at
    // scale 0.7 needs 84 px, so an 80 px area fails and a 90 px area passes.
    if (width > (float) area.getWidth() && width * scale >= (float) area.getWidth())
        return "\"" + text + "\" needs " + juce::String (width * scale, 1) + " px at scale " + juce::String (scale, 2)
               + ", has " + juce::String (area.getWidth());
    // A font taller than the label fails whatever the width.
    if (font.getHeight() > (float) label.getHeight())
        return "\"" + text + "\" is " + juce::String (font.getHeight(), 1) + " px high in " + juce::String (label.getHeight());
    return {};
}

// Checks every component from c up to, but not including, top, and each must be visible with a
// positive size. If c is not under top, the walk ends at null and returns true.
bool shown (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = &c; p != nullptr && p != &top; p = p->getParentComponent())
        if (! p->isVisible() || p->getWidth() <= 0 || p->getHeight() <= 0)
            return false;
    return true;
}

// Recurses depth-first, so labels nested at any depth are found; parent itself is never added.
void collectLabels (juce::Component& parent, std::vector<juce::Label*>& labels)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            labels.push_back (label);
        collectLabels (*child, labels);
    }
}

class EditorLabelTest : public OnScreenEditorTest
{
};

TEST_F (EditorLabelTest, EveryLabelIsDrawnWholeInEveryViewThemeAndValueExtreme)
{
    enum class Values
    {
        defaults,
        minimum,
        maximum
    };
    // Two themes, two views and three value sets give twelve editors.
    for (const bool dark : { false, true })
        for (const bool advanced : { false, true })
            for (const auto values : { Values::defaults, Values::minimum, Values::maximum })
            {
                SCOPED_TRACE (juce::String (dark ? "dark" : "light") + (advanced ? ", advanced" : ", simple")
                              + (values == Values::defaults ? ", defaults" : values == Values::minimum ? ", minimum"
                                                                                                       : ", maximum"));
                // Values are normalised, so 0 and 1 are each range's ends.
                for (auto* p : processor->getParameters())
                    p->setValueNotifyingHost (values == Values::defaults  ? p->getDefaultValue()
                                              : values == Values::minimum ? 0.0f
                                                                          : 1.0f);
                openEditor (dark, false);
                UserAccess::setAdvancedViews (*editor, advanced);
                for (int i = 0; i < 30; ++i)
                    UserAccess::tick (*editor);

                std::vector<juce::Label*> labels;
                collectLabels (*editor, labels);
                // Guards against a walk that finds almost nothing. As an ASSERT, it ends the whole
                // test, not just this case.
                ASSERT_GT (labels.size(), 40u);
                for (auto* label : labels)
                {
                    if (shown (*label, *editor))
                    {
                        // Comparing against an empty string puts the reason into the failure
                        // message, and the streamed text names the label.
                        EXPECT_EQ (whyNotWhole (*label), juce::String()) << label->getText();
                    }
                }
                // Each case opens a fresh editor with the new values and view.
                editor.reset();
            }
}
} // namespace
