#include "Components/ValidationErrorAlert.h"

#include "Utilities/StandaloneAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

void ValidationErrorAlert::show(const qvncore::Validation& validation, const QString& title) {
    const std::unique_ptr<QMessageBox> alert = makeAlert(validation, title);
    alert->exec();
}

void ValidationErrorAlert::open(const qvncore::Validation& validation, const QString& title) {
    QMessageBox* alert = makeAlert(validation, title).release();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

std::unique_ptr<QMessageBox> ValidationErrorAlert::makeAlert(const qvncore::Validation& validation,
                                                             const QString& title) {
    std::vector<Pair> pairs;
    // The map lists its entries in ascending order of the setting's number. A message that is
    // not valid UTF-8 is shown with replacement characters rather than dropped.
    for (const auto& [setting, text] : validation) {
        pairs.emplace_back(settingName(setting),
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Warning);
    alert->setText(title);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message(pairs));
    // Messages come from the core verbatim: never let one be read as markup.
    if (auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    StandaloneAlert::standInFront(*alert);
    return alert;
}

QString ValidationErrorAlert::settingName(qvncore::WorkspaceSetting setting) {
    if (setting == qvncore::WorkspaceSetting::dimLevel) {
        return QStringLiteral("Dimmer Level");
    }
    if (setting == qvncore::WorkspaceSetting::storage) {
        return QStringLiteral("Saving");
    }
    return QStringLiteral("Unknown Setting");
}

QString ValidationErrorAlert::message(const std::vector<Pair>& pairs) {
    if (pairs.empty()) {
        return QStringLiteral("An unknown error occurred.");
    }
    if (pairs.size() == 1) {
        return pairs.front().first + QStringLiteral(": ") + pairs.front().second;
    }
    QStringList lines;
    for (const auto& [name, text] : pairs) {
        lines << QStringLiteral("\u2022 ") + name + QStringLiteral(": ") + text;
    }
    return lines.join(QLatin1Char('\n'));
}
