#!/usr/bin/env python3
"""Mends the Turtle files that JUCE 7.0.5 writes into the built LV2 bundle.

JUCE gives choice parameters scale points in normalised values on a plain range, writes whole
numbers as integer literals, leaves the licence out, writes the maker's e-mail as a bare address,
declares the plug-in only as an lv2:Plugin and puts the project's maintainer and release on the
plug-in. Hosts read the plain range, so the scale points get plain values; every range value
becomes a float literal. The plug-in gets the LV2 classes of its VST3 categories (hosts file it
under them) and refers to a project node (lv2:project) that holds the maintainer and release,
which only a doap:Project may carry. Running it twice changes nothing.

Usage: mend_lv2_ttl.py <bundle folder> <maker e-mail> <licence IRI> <VST3 categories, comma-separated>
"""

import re
import sys
from pathlib import Path

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
RANGE_VALUE = re.compile(r"(\b(?:lv2:default|lv2:minimum|lv2:maximum|rdf:value)\s+)(" + NUMBER + r")(?=\s*[;.\]\s])")
BLOCK_START = re.compile(r"^plug:\S+\n\ta lv2:Parameter ;$", re.MULTILINE)
SCALE_VALUE = re.compile(r"(\brdf:value\s+)(" + NUMBER + r")")

# The LV2 plug-in class of each VST3 category that has one ("Fx" only says it is an effect).
LV2_CLASSES = {
    "Fx": None,
    "Analyzer": "lv2:AnalyserPlugin",
    "Delay": "lv2:DelayPlugin",
    "Distortion": "lv2:DistortionPlugin",
    "Dynamics": "lv2:DynamicsPlugin",
    "EQ": "lv2:EQPlugin",
    "Filter": "lv2:FilterPlugin",
    "Generator": "lv2:GeneratorPlugin",
    "Modulation": "lv2:ModulatorPlugin",
    "Reverb": "lv2:ReverbPlugin",
    "Spatial": "lv2:SpatialPlugin",
    "Tools": "lv2:UtilityPlugin",
}
PLUGIN_HEAD = re.compile(r"^<[^>]+>\n(?:\tui:ui [^\n]*\n)?\ta lv2:Plugin[^;\n]*;$", re.MULTILINE)
# JUCE's maintainer and release blocks: a property, a bracketed node, " ;".
PROJECT_BLOCK = re.compile(r"^\t(doap:maintainer|doap:release) \[\n(?:\t\t[^\n]*\n)*?\t\] ;\n", re.MULTILINE)


def float_literal(value):
    """A Turtle literal that LV2 hosts read as a float (a decimal or a double, never an integer)."""
    text = repr(float(value))
    return text if ("." in text or "e" in text or "inf" in text or "nan" in text) else text + ".0"


def range_of(block, name):
    match = re.search(r"\blv2:" + name + r"\s+(" + NUMBER + r")", block)
    return float(match.group(1)) if match else None


def mend_parameter(block):
    """Gives the i-th of n scale points the plain value minimum + i * (maximum - minimum) / (n - 1)."""
    points = list(SCALE_VALUE.finditer(block))
    low, high = range_of(block, "minimum"), range_of(block, "maximum")
    if len(points) < 2 or low is None or high is None:
        return block
    count = len(points)
    pieces, last = [], 0
    for i, point in enumerate(points):
        plain = low + (high - low) * i / (count - 1)
        if abs(plain - round(plain)) < 1e-6:
            plain = float(round(plain))
        pieces.append(block[last:point.start(2)])
        pieces.append(float_literal(plain))
        last = point.end(2)
    pieces.append(block[last:])
    return "".join(pieces)


def mend_dsp(text, email, licence, categories):
    starts = [m.start() for m in BLOCK_START.finditer(text)]
    out, last = [], 0
    for start in starts:
        end = text.find(" .\n", start)
        end = len(text) if end < 0 else end + 3
        out.append(text[last:start])
        out.append(mend_parameter(text[start:end]))
        last = end
    out.append(text[last:])
    text = "".join(out)

    text = RANGE_VALUE.sub(lambda m: m.group(1) + float_literal(m.group(2)), text)

    # The maker's e-mail as a mailto: IRI; a bare address would resolve against the bundle.
    text = re.sub(r"foaf:mbox <(?:mailto:)?[^>]*>", "foaf:mbox <mailto:" + email + ">", text)

    if "doap:license" not in text:
        text = re.sub(r"^(\tdoap:name [^\n]*\n)", r"\1\tdoap:license <" + licence + "> ;\n", text, count=1,
                      flags=re.MULTILINE)

    # The state key of the factory programs (manifest.ttl's presets), declared so that readers
    # know the property.
    if "plug:Program\n" not in text:
        text += ("\nplug:Program\n"
                 "\ta rdf:Property ;\n"
                 "\trdfs:label \"Program\" ;\n"
                 "\trdfs:comment \"The index of a factory program, as a preset's state stores it.\" ;\n"
                 "\trdfs:range xsd:int .\n")

    plugin = PLUGIN_HEAD.search(text)
    if plugin is not None:
        head = plugin.group(0)
        types = ["lv2:Plugin"] + [LV2_CLASSES[c] for c in categories if LV2_CLASSES[c] is not None]
        text = text.replace(head, head[:head.index("\ta lv2:Plugin")] + "\ta " + " , ".join(types) + " ;", 1)
        text = move_project(text, plugin.start())
    return text


def move_project(text, plugin_start):
    """Moves the plug-in's maintainer and release into a project node that the plug-in refers to
    (lv2:project plug:project) and that carries the plug-in's name and licence too."""
    plugin_end = text.find(" .\n", plugin_start)
    plugin = text[plugin_start:plugin_end]
    blocks = [m.group(0) for m in PROJECT_BLOCK.finditer(plugin)]
    if not blocks:
        return text
    for block in blocks:
        plugin = plugin.replace(block, "", 1)
    name = re.search(r"^\tdoap:name [^\n]*\n", plugin, re.MULTILINE)
    licence = re.search(r"^\tdoap:license [^\n]*\n", plugin, re.MULTILINE)
    anchor = (licence or name or PLUGIN_HEAD.search(plugin)).end()
    plugin = plugin[:anchor] + "\tlv2:project plug:project ;\n" + plugin[anchor:]
    project = ("plug:project\n\ta doap:Project ;\n" + (name.group(0) if name else "")
               + (licence.group(0) if licence else "") + "".join(blocks))
    project = project[:-len(" ;\n")] + " .\n\n"
    return text[:plugin_start] + project + plugin + text[plugin_end:]


def mend_ui(text):
    # The options interface is extension data (listed there too), not a feature; "no user
    # resize" is a feature (listed there too), not extension data.
    text = re.sub(r"(lv2:optionalFeature\s+(?:[^;]*?))opts:interface ,\s*", r"\1", text)
    return re.sub(r"(lv2:extensionData\s+(?:[^;]*?))ui:noUserResize ,\s*", r"\1", text)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    bundle, email, licence = Path(argv[1]), argv[2], argv[3]
    categories = [c.strip() for c in argv[4].split(",") if c.strip()]
    unknown = [c for c in categories if c not in LV2_CLASSES]
    if unknown:
        sys.stderr.write("no LV2 class known for the VST3 categories %s\n" % unknown)
        return 2
    dsp, ui = bundle / "dsp.ttl", bundle / "ui.ttl"
    if not dsp.is_file():
        sys.stderr.write("no dsp.ttl in %s\n" % bundle)
        return 1
    dsp.write_text(mend_dsp(dsp.read_text(encoding="utf-8"), email, licence, categories), encoding="utf-8")
    if ui.is_file():
        ui.write_text(mend_ui(ui.read_text(encoding="utf-8")), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
