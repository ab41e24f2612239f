/*
 * Passes each request on to the connected Explorer and gives a neutral answer when there is none:
 * false, no window, no frame or the default level. One shared pointer holds the connection and
 * keeps the Explorer alive; the forwarding calls test it first, so callers need no check of their
 * own.
 */
#include "Managers/ExplorerPresenter.h"

#include "Utilities/WindowFrame.h"
#include "platform/QtScreenSpace.h"
#include "platform/SharedInstances.h"

#include <QWidget>

ExplorerPresenter& ExplorerPresenter::shared() {
    return platform::SharedInstances::get<ExplorerPresenter>();
}

void ExplorerPresenter::disconnect(const Explorer* explorer) {
    // Compared by identity, so an Explorer that is torn down late cannot drop a newer one
    // connected in its place.
    if (explorer_.get() == explorer) {
        explorer_.reset();
    }
}

bool ExplorerPresenter::isVisible() const {
    return explorer_ && explorer_->isVisible();
}

void ExplorerPresenter::toggleVisibility(std::optional<SidebarItem> tab) {
    if (explorer_) {
        explorer_->toggleVisibility(tab);
    }
}

void ExplorerPresenter::show() {
    if (explorer_) {
        explorer_->show();
    }
}

void ExplorerPresenter::hide() {
    if (explorer_) {
        explorer_->hide();
    }
}

QWidget* ExplorerPresenter::window() const {
    return explorer_ ? explorer_->window() : nullptr;
}

std::optional<platform::CGRect> ExplorerPresenter::visibleFrame() const {
    if (!explorer_ || !explorer_->isVisible()) {
        return std::nullopt;
    }
    // Asked for separately from visibility, because an Explorer may answer null while it has no
    // window.
    const QWidget* window = explorer_->window();
    if (!window) {
        return std::nullopt;
    }
    // With the title bar and borders the window manager adds: a point over them is over the
    // Explorer too.
    return platform::QtScreenSpace::fromQt(window->frameGeometry());
}

int ExplorerPresenter::windowLevel() const {
    if (explorer_) {
        if (QWidget* window = explorer_->window()) {
            return WindowFrame::level(*window);
        }
    }
    return kWindowLevel;
}

bool ExplorerPresenter::usesBlur() const {
    return explorer_ && explorer_->usesBlur();
}

void ExplorerPresenter::showBlur() {
    if (explorer_) {
        explorer_->showBlur();
    }
}
