#include "NativeDesktopLayer/DesktopControl/Accessibility.h"

#include "platform/SharedInstances.h"

Accessibility& Accessibility::shared() {
    return platform::SharedInstances::get<Accessibility>();
}

Accessibility::Accessibility() = default;

Accessibility::~Accessibility() = default;

void Accessibility::monitorApplication(const platform::RunningApplication& app) {
    (void)app;
}

void Accessibility::movePanel(uint64_t fromPanel, uint64_t toPanel,
                              std::optional<platform::CGRect> kickRect, bool doPosition,
                              bool doSize, bool doRebuild) {
    (void)fromPanel, (void)toPanel, (void)kickRect, (void)doPosition, (void)doSize, (void)doRebuild;
}

void Accessibility::movePanel(uint64_t panelID, platform::CGRect toRect, bool isVisible,
                              bool isResizable, bool doPosition, bool doSize, bool doRebuild) {
    (void)panelID, (void)toRect, (void)isVisible, (void)isResizable, (void)doPosition, (void)doSize,
        (void)doRebuild;
}

void Accessibility::observerCallback(const platform::AXObserver& observer,
                                     const platform::AXUIElement& element,
                                     const std::string& notification) {
    (void)observer, (void)element, (void)notification;
}
