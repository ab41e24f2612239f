// Search, tag filter and ordering of the saved-workspace list.
//
// Text is compared in its canonical (NFC) form, so canonically equivalent spellings are equal;
// case is ignored only by lower-casing both sides.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Utilities/Graphemes.h"
#include "platform/Dispatch.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

constexpr double kSearchDebounceSeconds = 0.3;

// Below U+0300 (where the combining marks begin) every character is already in its canonical
// form and composes with nothing before it, so most names skip the normalisation.
bool needsNormalization(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; });
}

QString canonicalLower(const QString& text) {
    QString lower = text.toLower();
    return needsNormalization(lower) ? lower.normalized(QString::NormalizationForm_C) : lower;
}

// What the regular expression "\\bterm\\b" with Unicode properties answers, without running one
// per workspace and keystroke: a word character is a letter, a digit or the underscore, and the
// term is whole where each of its ends differs in that from its neighbour outside (the text's
// ends count as non-word).
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

char32_t codePointBefore(QStringView text, qsizetype end) {
    const QChar low = text[end - 1];
    if (low.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[end - 2], low);
    }
    return low.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at) {
    const QChar high = text[at];
    if (high.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(high, text[at + 1]);
    }
    return high.unicode();
}

bool containsWholeWord(QStringView text, QStringView term) {
    if (term.isEmpty()) {
        return false;
    }
    const bool wordAtStart = isWordCharacter(codePointAt(term, 0));
    const bool wordAtEnd = isWordCharacter(codePointBefore(term, term.size()));
    for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
        const qsizetype end = at + term.size();
        const bool wordBefore = at > 0 && isWordCharacter(codePointBefore(text, at));
        const bool wordAfter = end < text.size() && isWordCharacter(codePointAt(text, end));
        if (wordBefore != wordAtStart && wordAfter != wordAtEnd) {
            return true;
        }
    }
    return false;
}

using MatchType = WorkspacesTabViewModel::MatchType;

// The first rule that holds for the term, as (score, kind).
std::optional<std::pair<int, MatchType>> scoreTerm(const QString& name, const QStringList& tags,
                                                   const QString& term) {
    if (name == term) {
        return std::pair{100, MatchType::name};
    }
    if (Graphemes::count(term) >= 4 && name.startsWith(term)) {
        return std::pair{80, MatchType::name};
    }
    // A whole-word match is a containment too, so the word check runs only where it can hold.
    const bool contains = name.contains(term);
    if (contains && containsWholeWord(name, term)) {
        return std::pair{60, MatchType::name};
    }
    if (contains) {
        return std::pair{20, MatchType::fuzzy};
    }
    auto anyTag = [&](auto predicate) {
        return std::any_of(tags.begin(), tags.end(), predicate);
    };
    if (anyTag([&](const QString& tag) { return tag == term; })) {
        return std::pair{70, MatchType::tag};
    }
    if (anyTag([&](const QString& tag) { return tag.startsWith(term); })) {
        return std::pair{50, MatchType::fuzzy};
    }
    if (anyTag([&](const QString& tag) { return tag.contains(term); })) {
        return std::pair{30, MatchType::tag};
    }
    if (WorkspacesTabViewModel::fuzzyMatch(name, term)) {
        return std::pair{10, MatchType::fuzzy};
    }
    if (anyTag([&](const QString& tag) { return WorkspacesTabViewModel::fuzzyMatch(tag, term); })) {
        return std::pair{10, MatchType::fuzzy};
    }
    return std::nullopt;
}

std::optional<std::pair<int, std::set<MatchType>>>
scoreKey(const QString& name, const QStringList& tags, const QStringList& terms) {
    int total = 0;
    std::set<MatchType> kinds;
    for (const auto& term : terms) {
        const auto hit = scoreTerm(name, tags, term);
        if (!hit) {
            return std::nullopt;
        }
        total += hit->first;
        kinds.insert(hit->second);
    }
    return std::pair{total, kinds};
}

} // namespace

bool WorkspacesTabViewModel::fuzzyMatch(const QString& text, const QString& pattern) {
    // Characters as a person counts them: an emoji is one, not two UTF-16 units.
    const QStringList lowerPattern = Graphemes::split(pattern.toLower());
    if (lowerPattern.size() < 3 || text.isEmpty()) {
        return false;
    }
    qsizetype cursor = 0;
    for (const QString& c : Graphemes::split(text.toLower())) {
        if (c == lowerPattern[cursor] && ++cursor == lowerPattern.size()) {
            return true;
        }
    }
    return false;
}

WorkspacesTabViewModel::SearchKey
WorkspacesTabViewModel::searchKeyOf(const WorkspaceData& workspace) {
    SearchKey key{canonicalLower(workspace.name), {}};
    key.tags.reserve(workspace.tags.size());
    for (const auto& tag : workspace.tags) {
        key.tags.push_back(canonicalLower(tag));
    }
    return key;
}

std::optional<std::pair<int, std::set<WorkspacesTabViewModel::MatchType>>>
WorkspacesTabViewModel::score(const WorkspaceData& workspace, const QStringList& terms) {
    QStringList canonical;
    for (const auto& term : terms) {
        canonical.push_back(canonicalLower(term));
    }
    const SearchKey key = searchKeyOf(workspace);
    return scoreKey(key.name, key.tags, canonical);
}

void WorkspacesTabViewModel::debounceSearch() {
    if (searchTimer_) {
        searchTimer_->cancel();
    }
    QPointer<WorkspacesTabViewModel> self(this);
    searchTimer_ = platform::dispatch::makeWorkItem([self] {
        platform::dispatch::MainQueue::async([self] {
            if (self) {
                self->setDebouncedSearchQuery(self->searchText_);
            }
        });
    });
    platform::dispatch::MainQueue::asyncAfter(kSearchDebounceSeconds, searchTimer_);
}

std::vector<WorkspaceData> WorkspacesTabViewModel::filteredWorkspaces() {
    const QString query = canonicalLower(debouncedSearchQuery_.trimmed());
    // Positions in workspaces_ (and searchKeys_), so a keystroke copies only what it answers.
    std::vector<size_t> picked;
    picked.reserve(workspaces_.size());
    if (selectedTags_.isEmpty()) {
        for (size_t i = 0; i < workspaces_.size(); ++i) {
            picked.push_back(i);
        }
    } else {
        QSet<QString> selected;
        for (const auto& tag : selectedTags_) {
            selected.insert(canonicalLower(tag));
        }
        for (size_t i = 0; i < searchKeys_.size(); ++i) {
            const QStringList& tags = searchKeys_[i].tags;
            if (std::any_of(tags.begin(), tags.end(),
                            [&](const QString& tag) { return selected.contains(tag); })) {
                picked.push_back(i);
            }
        }
    }

    if (query.isEmpty()) {
        setSearchResults({});
    } else {
        // Spaces and tabs separate terms; a line break inside the query does not.
        static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
        const QStringList terms = query.split(separators, Qt::SkipEmptyParts);
        struct Hit {
            int score;
            size_t index;
            std::set<MatchType> kinds;
        };
        std::vector<Hit> hits;
        for (const size_t i : picked) {
            if (auto scored = scoreKey(searchKeys_[i].name, searchKeys_[i].tags, terms)) {
                hits.push_back({scored->first, i, std::move(scored->second)});
            }
        }
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) { return a.score > b.score; });
        std::vector<MatchResult> results;
        results.reserve(hits.size());
        picked.clear();
        for (auto& hit : hits) {
            picked.push_back(hit.index);
            results.push_back(MatchResult{workspaces_[hit.index], std::move(hit.kinds)});
        }
        setSearchResults(std::move(results));
    }

    // A strict weak ordering: a missing date sorts after every present one in both directions,
    // and equal keys keep their incoming order.
    const bool ascending = sortAscending_;
    auto byDate = [ascending](const std::optional<QDateTime>& a,
                              const std::optional<QDateTime>& b) {
        if (a && b) {
            return ascending ? *a < *b : *b < *a;
        }
        return a.has_value() && !b.has_value();
    };
    auto sortBy = [&](auto less) {
        std::stable_sort(picked.begin(), picked.end(),
                         [&](size_t a, size_t b) { return less(workspaces_[a], workspaces_[b]); });
    };
    switch (selectedSort_) {
    case SortOption::lastOpened:
        sortBy([&](const auto& a, const auto& b) { return byDate(a.lastOpened, b.lastOpened); });
        break;
    case SortOption::lastSaved:
        sortBy([&](const auto& a, const auto& b) { return byDate(a.lastSaved, b.lastSaved); });
        break;
    case SortOption::dateCreated:
        sortBy([&](const auto& a, const auto& b) { return byDate(a.dateCreated, b.dateCreated); });
        break;
    case SortOption::numTimesOpened:
        sortBy([ascending](const auto& a, const auto& b) {
            return ascending ? a.numTimesOpened < b.numTimesOpened
                             : b.numTimesOpened < a.numTimesOpened;
        });
        break;
    }
    std::vector<WorkspaceData> list;
    list.reserve(picked.size());
    for (const size_t i : picked) {
        list.push_back(workspaces_[i]);
    }
    return list;
}

void WorkspacesTabViewModel::toggleSortDirection() {
    setSortAscending(!sortAscending_);
    qvncore::AudioPlayer::playExplorerSound(
        qvncore::toInt(sortAscending_ ? qvncore::SystemSound::sortAscending
                                      : qvncore::SystemSound::sortDescending));
}
