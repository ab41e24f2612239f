#include "NativeDesktopLayer/DesktopControl/ScreenRelayout.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelArrangementPlan.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowFitter.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"

#include <QDebug>

#include <vector>

using qvnshared::PanInfo;
using qvnshared::Rect;

void ScreenRelayout::relayout() {
    const Rect screen(Screen::full().integral());
    qvnshared::ArrangementRects& arrangement = PanelArrangementPlan::shared().arrangement;
    arrangement.display(screen);

    const int count = PanInfo::getArrangementCount();
    if (count <= 0) {
        arrangement.clear();
    } else {
        if (count == 1) {
            arrangement.fill1();
        } else if (count == 2) {
            arrangement.fill2();
        } else {
            // Only the first three panels have a standard place; the others keep theirs.
            arrangement.fill3();
        }
        const std::vector<Rect> rects = qvnshared::ArrangementRects(arrangement).getAdjusted();
        for (size_t index = 0; index < rects.size(); ++index) {
            const uint64_t panelID = PanInfo::panelIDFromArrangementID(index + 1);
            PanInfo::getPanInfo(panelID).setWindowRect(rects[index]);
            fitter_.resizeWindowsToPanel(panelID, false);
        }
    }

    replaceBackgroundWindow();
    qInfo().noquote() << QStringLiteral("[PRM] Change Screen Parameters %1x%2")
                             .arg(screen.width)
                             .arg(screen.height);
}

void ScreenRelayout::replaceBackgroundWindow() {
    BackgroundLayerController& controller = BackgroundLayerController::shared();
    if (const auto old = controller.window) {
        old->cleanupAllPanels();
        old->removeFeedbackAndPanelLayers();
        old->destroyBackgroundLayer();
    }
    controller.window = controller.makeWindow();
    if (const auto window = controller.window) {
        window->orderFrontRegardless();
        window->createBackgroundLayer();
        window->createPanelLayer();
        window->requestFullRedraw(true);
    }
}
