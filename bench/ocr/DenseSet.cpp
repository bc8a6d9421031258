// Pages of lines a font's height apart (a terminal, a dense document): the
// detector's boxes hug such lines, which is where the recogniser dropped
// word gaps and the sign ending a line.

#include "EvalSet.h"

namespace kv::eval {
namespace {

const QStringList kTunedLines{
    "Settings saved to the profile folder",    "The update will restart in 30 seconds",
    "error code 404 while loading the page",   "Open the file and press the save button",
    "make -j8 && ctest --output-on-failure",   "git log --oneline -n 5 on the main branch",
    "Click the link below to verify your account", "We could not reach the server at this time",
};

const QStringList kHeldLines{
    "Your changes have been saved to the draft folder", "Connecting to the printer on the second floor",
    "The backup finished at 14:05 with no errors",      "Please restart the program to apply the update",
    "Search results for the word \"invoice\" in all files", "Total: 3 items selected, 2.4 MB on the disk",
    "Drag the window to move it to another screen",     "Press the button below to send the message now",
};

// The margin around the text was chosen on the first families; the others
// were read once, at the end.
const QStringList kTunedFamilies{"DejaVu Sans", "DejaVu Sans Mono", "Liberation Sans", "Liberation Mono",
                                 "Noto Sans"};
const QStringList kHeldFamilies{"Cantarell", "Noto Serif", "Hack",  "Open Sans", "Lato",   "Roboto",
                                "Inter",     "JetBrains Mono", "Tinos", "Go",   "Cousine"};

} // namespace

std::vector<Sample> denseSet()
{
    std::vector<Sample> out;
    for (const bool held : {false, true})
        for (const QString& family : held ? kHeldFamilies : kTunedFamilies)
            for (const int px : {12, 13, 15, 16, 17, 19})
                for (const bool dark : {false, true}) {
                    const QStringList& lines = held ? kHeldLines : kTunedLines;
                    Sample s;
                    s.name = QStringLiteral("dense-%1-%2px-%3").arg(family).arg(px).arg(dark ? "dark" : "light");
                    s.truth = lines.join('\n');
                    s.tessLang = QStringLiteral("eng");
                    s.layout = Layout::MultiLine;
                    s.image = test::denseLines(lines, family, px, dark);
                    s.kind = QStringLiteral("dense");
                    s.heldOut = held;
                    s.family = family;
                    out.push_back(std::move(s));
                }
    return out;
}

} // namespace kv::eval
