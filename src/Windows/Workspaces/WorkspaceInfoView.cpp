#include "Windows/Workspaces/WorkspaceInfoView.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/ElidedLabel.h"
#include "Components/PlainText.h"
#include "Components/SeparatorLine.h"
#include "Components/StyledLabel.h"
#include "Components/WorkspaceThumbnailView.h"
#include "Utilities/Graphemes.h"
#include "Windows/Workspaces/FlowLayout.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/WorkspacePainting.h"

#include <QClipboard>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A small accent pill with a tag, without a remove button: one line, cut with an ellipsis where
// the row is too narrow for it, the whole tag in its tooltip.
class TagPill : public QWidget {
public:
    TagPill(const QString& tag, QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->addWidget(new ElidedLabel(tag, systemFont(11), DesignSystem::Colors::accent(),
                                       Qt::AlignLeft | Qt::AlignVCenter, this));
        conditionalHelp(this, tag);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        WorkspacePainting::capsule(
            painter, QRectF(rect()),
            WorkspacePainting::faded(DesignSystem::Colors::accent(), 0.12, palette()),
            Qt::transparent, 0);
    }
};

StyledLabel* secondaryText(const QString& text, QWidget* parent) {
    return new StyledLabel(text, DesignSystem::Typography::body(),
                           DesignSystem::Colors::secondary(), parent);
}

} // namespace

InfoRow::InfoRow(QString label, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , label_(std::move(label))
    , content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QFont font = DesignSystem::Typography::body();
    font.setWeight(QFont::Medium);
    auto* title =
        new StyledLabel(label_ + QLatin1Char(':'), font, DesignSystem::Colors::primary(), this);
    title->setFixedWidth(kLabelWidth);
    row->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
    content_->setParent(this);
    row->addWidget(content_, 1, Qt::AlignTop);
}

QString WorkspaceInfoView::truncatedId(const std::string& id) {
    const QStringList characters = Graphemes::split(fromCoreText(id));
    QString shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(16, characters.size()); ++i) {
        shown += characters[i];
    }
    return shown + QStringLiteral("...");
}

QString WorkspaceInfoView::formattedDate(const QDateTime& date) {
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

WorkspaceInfoView::WorkspaceInfoView(const WorkspaceData& workspace, QWidget* parent)
    : QWidget(parent)
    , workspace_(workspace) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, SystemColor(SystemColor::Role::controlBackground).resolve(p));
    setPalette(p);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the screenshot and the name.
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 28, 16, 16);
    headerColumn->setSpacing(12);
    thumbnail_ =
        new WorkspaceThumbnailView(workspace_.screenshot, 16.0 / 9.0, 10, std::nullopt, header);
    thumbnail_->setFixedSize(460, 259);
    auto* shadow = new QGraphicsDropShadowEffect(thumbnail_);
    shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.1 * 255)));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    thumbnail_->setGraphicsEffect(shadow);
    headerColumn->addWidget(thumbnail_, 0, Qt::AlignHCenter);
    name_ = new ElidedLabel(workspace_.name, systemFont(18, QFont::DemiBold),
                            DesignSystem::Colors::primary(), Qt::AlignHCenter | Qt::AlignVCenter,
                            header);
    // One line, cut with an ellipsis when longer, the whole name one hover away.
    conditionalHelp(name_, PlainText::excerpt(workspace_.name));
    headerColumn->addWidget(name_);
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    // Details.
    auto* details = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(16, 16, 16, 16);
    detailColumn->setSpacing(12);
    auto addRow = [&](const QString& label, QWidget* content) {
        auto* row = new InfoRow(label, content, details);
        detailColumn->addWidget(row);
        rows_.push_back(row);
    };
    if (!workspace_.tags.isEmpty()) {
        auto* pills = new QWidget(details);
        auto* flow = new FlowLayout(6, pills);
        for (const QString& tag : workspace_.tags) {
            flow->addWidget(new TagPill(tag, pills));
        }
        addRow(QStringLiteral("Tags"), pills);
    }
    const std::pair<QString, const std::optional<QDateTime>*> dates[] = {
        {QStringLiteral("Created"), &workspace_.dateCreated},
        {QStringLiteral("Last Saved"), &workspace_.lastSaved},
        {QStringLiteral("Last Opened"), &workspace_.lastOpened},
    };
    for (const auto& [label, date] : dates) {
        if (*date) {
            addRow(label, secondaryText(formattedDate(**date), details));
        }
    }
    addRow(QStringLiteral("Times Opened"),
           secondaryText(QString::number(workspace_.numTimesOpened), details));

    auto* idBox = new QWidget(details);
    auto* idRow = new QHBoxLayout(idBox);
    idRow->setContentsMargins(0, 0, 0, 0);
    idRow->setSpacing(4);
    QFont mono = systemFont(11);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    idRow->addWidget(
        new StyledLabel(truncatedId(workspace_.id), mono, DesignSystem::Colors::secondary(), idBox),
        0, Qt::AlignVCenter);
    copyButton_ =
        new SymbolButton(QStringLiteral("doc.on.doc"), 10, DesignSystem::Colors::primary(), idBox);
    conditionalHelp(copyButton_, QStringLiteral("Copy full ID"));
    connect(copyButton_, &QAbstractButton::clicked, this, &WorkspaceInfoView::copyId);
    idRow->addWidget(copyButton_, 0, Qt::AlignVCenter);
    idRow->addStretch(1);
    addRow(QStringLiteral("ID"), idBox);
    column->addWidget(details);
}

void WorkspaceInfoView::copyId() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(fromCoreText(workspace_.id));
}
