#include "Components/AsyncActionButton.h"
#include "ComponentTest.h"
#include "Components/CustomProgressView.h"
#include "Components/SymbolView.h"
#include "platform/CancellationError.h"
#include "platform/DispatchAwaitables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using quorvane::testing::ComponentTest;

namespace {

enum class Outcome { complete, fail, cancel };

constexpr double kActionTime = 0.5;

// What the action does, shared with the test so it can count runs.
struct Script {
    Outcome outcome = Outcome::complete;
    int runs = 0;
};

QCoro::Task<void> scriptedAction(std::shared_ptr<Script> script) {
    ++script->runs;
    co_await platform::dispatch::delay(kActionTime);
    switch (script->outcome) {
    case Outcome::complete:
        co_return;
    case Outcome::fail:
        throw std::runtime_error("disk full");
    case Outcome::cancel:
        throw platform::CancellationError();
    }
}

AsyncActionButton::Action actionFor(std::shared_ptr<Script> script) {
    return [script] {
        return scriptedAction(script);
    };
}

std::vector<QString> texts(QWidget* label) {
    std::vector<QString> out;
    for (auto* text : label->findChildren<QLabel*>()) {
        out.push_back(text->text());
    }
    return out;
}

std::vector<QString> symbols(QWidget* label) {
    std::vector<QString> out;
    for (auto* symbol : label->findChildren<SymbolView*>()) {
        out.push_back(symbol->symbolName());
    }
    return out;
}

class AsyncActionButtonTest : public ComponentTest {
protected:
    std::shared_ptr<Script> script = std::make_shared<Script>();
    int successCalls = 0;
    std::vector<AsyncButtonState> statesAtSuccess;
    std::vector<AsyncButtonState> states;
    AsyncActionButton* current = nullptr;

    std::unique_ptr<AsyncActionButton> makeButton(AsyncButtonStyle style, bool disabled = false,
                                                  std::optional<QString> message = std::nullopt,
                                                  std::optional<QString> icon = std::nullopt) {
        auto button = std::make_unique<AsyncActionButton>(
            "Save", "arrow.down.circle", message, icon, style, disabled,
            [this] {
                ++successCalls;
                statesAtSuccess.push_back(current ? current->state() : AsyncButtonState::idle);
            },
            actionFor(script));
        current = button.get();
        QObject::connect(button.get(), &AsyncActionButton::stateChanged,
                         [this](AsyncButtonState state) { states.push_back(state); });
        return button;
    }
};

TEST_F(AsyncActionButtonTest, StateSequenceFollowsTheActionsOutcome) {
    using S = AsyncButtonState;
    const struct {
        std::string name;
        Outcome outcome;
        std::vector<S> sequence;
        int successCalls;
    } cases[] = {
        {"completes", Outcome::complete, {S::loading, S::success, S::idle}, 1},
        {"fails", Outcome::fail, {S::loading, S::error, S::idle}, 0},
        {"cancelled", Outcome::cancel, {S::loading, S::idle}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        successCalls = 0;
        script->outcome = c.outcome;
        auto button = makeButton(AsyncButtonStyle::bordered);

        button->press();
        EXPECT_EQ(button->state(), S::loading);
        EXPECT_DOUBLE_EQ(button->opacity(), 0.6);
        EXPECT_FALSE(button->acceptsMouseEvents());

        advance(kActionTime);
        runUntilIdle();
        // A result stays on screen for 1.2 s; a cancellation is over at once.
        if (c.outcome != Outcome::cancel) {
            advance(AsyncActionButton::kResultDisplayDuration - 0.01);
            EXPECT_NE(button->state(), S::idle);
            EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
            EXPECT_FALSE(button->acceptsMouseEvents());
            advance(0.01);
        }
        EXPECT_EQ(button->state(), S::idle);
        EXPECT_TRUE(button->acceptsMouseEvents());
        EXPECT_EQ(states, c.sequence);
        EXPECT_EQ(successCalls, c.successCalls);
        EXPECT_EQ(script->runs, 1);
        script->runs = 0;
    }
}

TEST_F(AsyncActionButtonTest, OnSuccessRunsOnceWhileTheSuccessMarkShows) {
    auto button = makeButton(AsyncButtonStyle::borderedProminent);
    button->press();
    advance(kActionTime);
    runUntilIdle();
    EXPECT_EQ(successCalls, 1);
    EXPECT_EQ(statesAtSuccess, std::vector<AsyncButtonState>{AsyncButtonState::success});
    advance(5);
    EXPECT_EQ(successCalls, 1);
}

TEST_F(AsyncActionButtonTest, PressingAgainWhileBusyDoesNothing) {
    auto button = makeButton(AsyncButtonStyle::bordered);
    button->press();
    button->press();
    advance(kActionTime);
    runUntilIdle();
    button->press(); // showing success
    advance(3);
    EXPECT_EQ(script->runs, 1);
    EXPECT_EQ(successCalls, 1);
}

TEST_F(AsyncActionButtonTest, ClicksReachTheButtonOnlyWhileItIsIdleAndEnabled) {
    QWidget window;
    window.resize(200, 60);
    auto* layout = new QHBoxLayout(&window);
    auto button = makeButton(AsyncButtonStyle::bordered);
    AsyncActionButton* raw = button.release();
    layout->addWidget(raw);
    window.show();
    layout->activate();
    const QPoint centre = raw->mapTo(&window, raw->rect().center());

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(script->runs, 1);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre); // loading
    advance(kActionTime + AsyncActionButton::kResultDisplayDuration);
    runUntilIdle();
    EXPECT_EQ(script->runs, 1);

    raw->setIsDisabled(true);
    EXPECT_DOUBLE_EQ(raw->opacity(), 0.6);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    raw->press();
    EXPECT_EQ(script->runs, 1);
    EXPECT_EQ(raw->state(), AsyncButtonState::idle);

    raw->setIsDisabled(false);
    EXPECT_DOUBLE_EQ(raw->opacity(), 1.0);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(script->runs, 2);
    advance(3);
}

TEST_F(AsyncActionButtonTest, FailureTintsOnlyTheProminentStyleRed) {
    script->outcome = Outcome::fail;
    const struct {
        AsyncButtonStyle style;
        std::optional<SystemColor::Role> tint;
    } cases[] = {
        {AsyncButtonStyle::bordered, std::nullopt},
        {AsyncButtonStyle::borderedProminent, SystemColor::Role::systemRed},
        {AsyncButtonStyle::plain, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto button = makeButton(c.style);
        button->press();
        advance(kActionTime);
        ASSERT_EQ(button->state(), AsyncButtonState::error);
        const auto tint = button->tint();
        EXPECT_EQ(tint.has_value(), c.tint.has_value());
        if (tint && c.tint) {
            EXPECT_EQ(tint->role(), *c.tint);
        }
        advance(AsyncActionButton::kResultDisplayDuration);
        EXPECT_FALSE(button->tint().has_value());
    }
}

TEST_F(AsyncActionButtonTest, SuccessTintsBothBorderedStylesGreen) {
    for (auto style : {AsyncButtonStyle::bordered, AsyncButtonStyle::borderedProminent}) {
        auto button = makeButton(style);
        button->press();
        advance(kActionTime);
        ASSERT_TRUE(button->tint().has_value());
        EXPECT_EQ(button->tint()->role(), SystemColor::Role::systemGreen);
        advance(3);
    }
}

TEST_F(AsyncActionButtonTest, ConvenienceLabelOfEachState) {
    script->outcome = Outcome::complete;
    auto plain = makeButton(AsyncButtonStyle::borderedProminent);
    auto custom = makeButton(AsyncButtonStyle::borderedProminent, false, QString("Saved"),
                             QString("checkmark"));
    EXPECT_EQ(texts(plain->labelWidget()), std::vector<QString>{"Save"});
    EXPECT_EQ(symbols(plain->labelWidget()), std::vector<QString>{"arrow.down.circle"});
    saveScreenshot(*plain, "AsyncActionButton-idle");

    plain->press();
    custom->press();
    EXPECT_TRUE(texts(plain->labelWidget()).empty());
    const auto spinners = plain->labelWidget()->findChildren<CustomProgressView*>();
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_EQ(spinners.front()->size(), 14);
    EXPECT_FALSE(spinners.front()->color().has_value());
    advance(0.2); // past the label's fade-in, still loading
    saveScreenshot(*plain, "AsyncActionButton-loading");

    advance(kActionTime - 0.2);
    EXPECT_EQ(texts(plain->labelWidget()), std::vector<QString>{"Save"});
    EXPECT_EQ(symbols(plain->labelWidget()), std::vector<QString>{"checkmark.circle.fill"});
    EXPECT_EQ(texts(custom->labelWidget()), std::vector<QString>{"Saved"});
    EXPECT_EQ(symbols(custom->labelWidget()), std::vector<QString>{"checkmark"});
    advance(0.5); // past the label's fade-in
    saveScreenshot(*plain, "AsyncActionButton-success");
    advance(AsyncActionButton::kResultDisplayDuration);

    script->outcome = Outcome::fail;
    plain->press();
    advance(kActionTime);
    EXPECT_EQ(texts(plain->labelWidget()), std::vector<QString>{"Error"});
    EXPECT_EQ(symbols(plain->labelWidget()), std::vector<QString>{"exclamationmark.triangle.fill"});
    advance(0.5);
    const QImage error = saveScreenshot(*plain, "AsyncActionButton-error");
    // The chrome is red while the error shows.
    const QColor middle = error.pixelColor(3, error.height() / 2);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 100);
    advance(AsyncActionButton::kResultDisplayDuration);
}

TEST_F(AsyncActionButtonTest, TitleAndSuccessMessageAreShownAsTheyStand) {
    // A name typed by the user may end up in either text.
    const QString title = "Save <b>Q3</b> & <img src=\"x\">";
    const QString message = "Saved <i>Q3</i>";
    AsyncActionButton button(title, "arrow.down.circle", message, std::nullopt,
                             AsyncButtonStyle::bordered, false, nullptr, actionFor(script));
    const auto shownAsIs = [](QWidget* label, const QString& text) {
        const auto labels = label->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), text);
        EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
    };
    shownAsIs(button.labelWidget(), title);
    button.press();
    advance(kActionTime);
    ASSERT_EQ(button.state(), AsyncButtonState::success);
    shownAsIs(button.labelWidget(), message);
    advance(AsyncActionButton::kResultDisplayDuration);
}

TEST_F(AsyncActionButtonTest, GeneralFormBuildsTheLabelOfEveryStateItself) {
    std::vector<AsyncButtonState> built;
    AsyncActionButton button(actionFor(script), AsyncButtonStyle::bordered, std::nullopt,
                             std::nullopt, false, nullptr, [&built](AsyncButtonState state) {
                                 built.push_back(state);
                                 return new QLabel(QString::number(static_cast<int>(state)));
                             });
    button.press();
    advance(kActionTime + AsyncActionButton::kResultDisplayDuration);
    using S = AsyncButtonState;
    EXPECT_EQ(built, (std::vector<S>{S::idle, S::loading, S::success, S::idle}));
    EXPECT_EQ(texts(&button), std::vector<QString>{"0"});
}

TEST_F(AsyncActionButtonTest, ButtonDestroyedWhileBusyLeavesTheTaskHarmless) {
    auto button = makeButton(AsyncButtonStyle::bordered);
    button->press();
    button.reset();
    current = nullptr;
    advance(kActionTime);
    runUntilIdle();
    advance(AsyncActionButton::kResultDisplayDuration);
    // The action finished and its callback still ran, though nothing was left to show it.
    EXPECT_EQ(successCalls, 1);
}

} // namespace
