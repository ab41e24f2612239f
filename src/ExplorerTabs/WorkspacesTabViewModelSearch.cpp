// Search, tag filter and ordering of the saved-workspace list.
//
// Text is compared in its canonical (NFC) form, so canonically equivalent spellings are equal;
// case is ignored only by lower-casing both sides.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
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

// The whole-word pattern of one term, built once per term and search.
class WholeWord {
public:
    explicit WholeWord(const QString& term)
        : pattern_(QStringLiteral("\\b") + QRegularExpression::escape(term) + QStringLiteral("\\b"),
                   QRegularExpression::UseUnicodePropertiesOption) {}
    bool in(const QString& text) const { return pattern_.match(text).hasMatch(); }

private:
    QRegularExpression pattern_;
};

using MatchType = WorkspacesTabViewModel::MatchType;

// The first rule that holds for the term, as (score, kind).
std::optional<std::pair<int, MatchType>> scoreTerm(const QString& name, const QStringList& tags,
                                                   const QString& term,
                                                   const WholeWord& wholeWord) {
    if (name == term) {
        return std::pair{100, MatchType::name};
    }
    if (term.size() >= 4 && name.startsWith(term)) {
        return std::pair{80, MatchType::name};
    }
    // A whole-word match is a containment too, so the pattern runs only where it can hold.
    const bool contains = name.contains(term);
    if (contains && wholeWord.in(name)) {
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
scoreWorkspace(const WorkspaceData& workspace, const QStringList& terms,
               const std::vector<WholeWord>& patterns) {
    const QString name = canonicalLower(workspace.name);
    QStringList tags;
    tags.reserve(workspace.tags.size());
    for (const auto& tag : workspace.tags) {
        tags.push_back(canonicalLower(tag));
    }
    int total = 0;
    std::set<MatchType> kinds;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const auto hit = scoreTerm(name, tags, terms[i], patterns[static_cast<size_t>(i)]);
        if (!hit) {
            return std::nullopt;
        }
        total += hit->first;
        kinds.insert(hit->second);
    }
    return std::pair{total, kinds};
}

std::vector<WholeWord> patternsFor(const QStringList& terms) {
    std::vector<WholeWord> patterns;
    patterns.reserve(static_cast<size_t>(terms.size()));
    for (const auto& term : terms) {
        patterns.emplace_back(term);
    }
    return patterns;
}

} // namespace

bool WorkspacesTabViewModel::fuzzyMatch(const QString& text, const QString& pattern) {
    if (pattern.size() < 3 || text.isEmpty()) {
        return false;
    }
    const QString lowerText = text.toLower();
    const QString lowerPattern = pattern.toLower();
    qsizetype cursor = 0;
    for (const QChar c : lowerText) {
        if (c == lowerPattern[cursor] && ++cursor == lowerPattern.size()) {
            return true;
        }
    }
    return false;
}

std::optional<std::pair<int, std::set<WorkspacesTabViewModel::MatchType>>>
WorkspacesTabViewModel::score(const WorkspaceData& workspace, const QStringList& terms) {
    QStringList canonical;
    for (const auto& term : terms) {
        canonical.push_back(canonicalLower(term));
    }
    return scoreWorkspace(workspace, canonical, patternsFor(canonical));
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
    std::vector<WorkspaceData> list;
    if (selectedTags_.isEmpty()) {
        list = workspaces_;
    } else {
        QSet<QString> selected;
        for (const auto& tag : selectedTags_) {
            selected.insert(canonicalLower(tag));
        }
        for (const auto& workspace : workspaces_) {
            if (std::any_of(workspace.tags.begin(), workspace.tags.end(), [&](const QString& tag) {
                    return selected.contains(canonicalLower(tag));
                })) {
                list.push_back(workspace);
            }
        }
    }

    if (query.isEmpty()) {
        setSearchResults({});
    } else {
        // Spaces and tabs separate terms; a line break inside the query does not.
        static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
        const QStringList terms = query.split(separators, Qt::SkipEmptyParts);
        const std::vector<WholeWord> patterns = patternsFor(terms);
        std::vector<std::pair<int, MatchResult>> hits;
        for (const auto& workspace : list) {
            if (auto scored = scoreWorkspace(workspace, terms, patterns)) {
                hits.push_back({scored->first, MatchResult{workspace, std::move(scored->second)}});
            }
        }
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<MatchResult> results;
        list.clear();
        for (auto& hit : hits) {
            list.push_back(hit.second.workspace);
            results.push_back(std::move(hit.second));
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
    switch (selectedSort_) {
    case SortOption::lastOpened:
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return byDate(a.lastOpened, b.lastOpened);
        });
        break;
    case SortOption::lastSaved:
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return byDate(a.lastSaved, b.lastSaved);
        });
        break;
    case SortOption::dateCreated:
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return byDate(a.dateCreated, b.dateCreated);
        });
        break;
    case SortOption::numTimesOpened:
        std::stable_sort(list.begin(), list.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.numTimesOpened < b.numTimesOpened
                             : b.numTimesOpened < a.numTimesOpened;
        });
        break;
    }
    return list;
}

void WorkspacesTabViewModel::toggleSortDirection() {
    setSortAscending(!sortAscending_);
    qvncore::AudioPlayer::playExplorerSound(
        qvncore::toInt(sortAscending_ ? qvncore::SystemSound::sortAscending
                                      : qvncore::SystemSound::sortDescending));
}
