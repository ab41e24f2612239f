#pragma once

// Application-side helpers on the configuration's category types: the categories the core
// lists, their labels and the symbol each is shown with.

#include "qvncore/ConfigurationTypes.h"

#include <string>
#include <vector>

namespace CategoryTypeExtension {

// The type of every category the configuration lists, in its order.
std::vector<qvncore::CategoryType> allCases();
std::string label(qvncore::CategoryType type);
// Symbol name: 0 "speaker.wave.2", 1 "eye", 2 "gearshape.2", 3 "flask", others
// "questionmark.circle".
std::string icon(qvncore::CategoryType type);

} // namespace CategoryTypeExtension
