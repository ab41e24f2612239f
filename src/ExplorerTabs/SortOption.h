#pragma once

// The orderings of the saved-workspace list.

#include <QString>

#include <array>
#include <optional>

enum class SortOption {
    lastOpened,
    lastSaved,
    dateCreated,
    numTimesOpened,
};

inline constexpr std::array<SortOption, 4> kAllSortOptions = {
    SortOption::lastOpened, SortOption::lastSaved, SortOption::dateCreated,
    SortOption::numTimesOpened};

inline QString rawValue(SortOption option) {
    switch (option) {
    case SortOption::lastOpened:
        return QStringLiteral("Last opened");
    case SortOption::lastSaved:
        return QStringLiteral("Last saved");
    case SortOption::dateCreated:
        return QStringLiteral("Date created");
    case SortOption::numTimesOpened:
        return QStringLiteral("Times opened");
    }
    return {};
}

// Exactly one of the four raw values, case included; none for any other text.
inline std::optional<SortOption> sortOptionFromRawValue(const QString& text) {
    for (SortOption option : kAllSortOptions) {
        if (rawValue(option) == text) {
            return option;
        }
    }
    return std::nullopt;
}
