#include "NativeDesktopLayer/CALayer/TrayTitleWidths.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace {

// Titles come and go with the windows (a browser's with each page): past this many the widths
// are measured afresh rather than kept for good.
constexpr size_t kKeptTitles = 2048;

// The first few user-perceived characters of a title, never half of one.
QString leadingCharacters(const QString& title) {
    constexpr int kKept = 3;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    int end = 0;
    for (int kept = 0; kept < kKept; ++kept) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = static_cast<int>(next);
    }
    return title.left(end);
}

} // namespace

TrayTitleWidths::Widths TrayTitleWidths::of(const std::string& title, const QFont& font) {
    if (font != font_) {
        font_ = font;
        widths_.clear();
    }
    if (const auto found = widths_.find(title); found != widths_.end()) {
        return found->second;
    }
    if (widths_.size() >= kKeptTitles) {
        widths_.clear();
    }
    const QFontMetricsF metrics(font);
    auto measure = [&metrics](const QString& text) {
        return std::ceil(metrics
                             .boundingRect(QRectF(0, 0, std::numeric_limits<int>::max(),
                                                  std::numeric_limits<int>::max()),
                                           Qt::AlignLeft | Qt::AlignTop, text)
                             .width());
    };
    const QString text = QString::fromStdString(title);
    const Widths widths{measure(text), measure(leadingCharacters(text) + QChar(0x2026))};
    widths_.emplace(title, widths);
    return widths;
}
