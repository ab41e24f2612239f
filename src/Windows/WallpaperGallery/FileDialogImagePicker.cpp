/*
 * Opens a file dialog without blocking and hands the outcome to a completion callback. present
 * returns as soon as the dialog is open; the dialog then lives on its own and deletes itself when
 * closed.
 */
#include "Windows/WallpaperGallery/FileDialogImagePicker.h"

#include <QFileDialog>
#include <QImageReader>

namespace {

// Builds a filter such as "Images (*.png *.jpg)" from the formats Qt can read at run time, so it
// follows the installed image plugins.
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << "*." + QString::fromLatin1(format);
    }
    return "Images (" + patterns.join(' ') + ")";
}

} // namespace

void FileDialogImagePicker::present(const QString& message, const QString& startDirectory,
                                    QWidget* sheetParent, Completion completion) {
    auto* dialog = new QFileDialog(sheetParent, message, startDirectory, imageFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, "Open");
    dialog->setWindowModality(sheetParent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         // Also runs on cancel, with the first value false, so the receiver has to
                         // check that before using the files.
                         completion({result == QDialog::Accepted, dialog->selectedFiles()});
                     });
    dialog->open();
}
