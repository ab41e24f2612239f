#pragma once

// Workspace names as people type them, for every place that shows a name: one of 300
// characters with no blank to wrap at, emoji (one of them several code points joined), accents,
// Arabic, Chinese and Japanese, and one that looks like HTML.

#include <QString>
#include <QStringList>

namespace quorvane::testing {

// "001-002-…-075-": 300 characters, which Qt's line breaking keeps together as one number.
inline QString threeHundredCharacterName() {
    QString name;
    for (int i = 1; i <= 75; ++i) {
        name += QStringLiteral("%1-").arg(i, 3, 10, QLatin1Char('0'));
    }
    return name;
}

// 50,000 UTF-16 units of "ab" and an emoji (two units each), as a paste gives them: one in four
// of the lengths it may be cut at falls inside an emoji.
inline QString fiftyThousandUnitsWithEmoji() {
    QString text;
    while (text.size() < 50000) {
        text += QStringLiteral("ab\U0001F600");
    }
    return text;
}

inline const QStringList& unusualNames() {
    static const QStringList names{
        threeHundredCharacterName(),
        QStringLiteral("Morning \u2615 Coffee \U0001F600 \U0001F469\u200D\U0001F4BB"),
        QStringLiteral("Caf\u00E9 Z\u00FCrich \u00D1and\u00FA \u00C5ngstr\u00F6m"),
        QStringLiteral("\u0645\u0633\u0627\u062D\u0629 \u0627\u0644\u0639\u0645\u0644 "
                       "\u0627\u0644\u0635\u0628\u0627\u062D\u064A\u0629"),
        QStringLiteral("\u5DE5\u4F5C\u533A \u671D\u306E\u4F5C\u696D\u30B9\u30DA\u30FC\u30B9"),
        QStringLiteral("<b>Old</b>"),
    };
    return names;
}

} // namespace quorvane::testing
