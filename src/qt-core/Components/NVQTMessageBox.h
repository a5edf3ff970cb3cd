// The program's modal message box: a logo, a headline, a scrollable description whose links
// open in the browser, an optional checkbox and up to two buttons (plus custom ones). The
// result word has bit 0 set for the accepting button and bit 10 (1024) when the checkbox was
// visible and ticked; rejecting (second button, Escape, closing) clears bit 0. Two runs bind
// the checkbox to a boolean preference of NVQTPreferenceBase.
//
// A box is run once. Threads: GUI thread (the modal runs spin a nested, application-modal loop;
// openForDontAskAgainKey does not).
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class NVQTMessageBox : public QDialog {
    Q_OBJECT
public:
    enum ResultBits { Accepted = 0x1, CheckBoxTicked = 0x400 };

    // Empty texts hide their widget; rejectIsDefault makes the rejecting button the default
    // (Enter rejects) when it is shown. The logo is an image name for the style engine;
    // maxDescriptionHeight limits the description area when greater than 0.
    NVQTMessageBox(QWidget* parent, const QString& headline, const QString& description, const QString& checkBoxText,
                   const QString& acceptTitle, const QString& rejectTitle, bool rejectIsDefault = false,
                   const QString& logo = QStringLiteral("logo"), int maxDescriptionHeight = 0);
    ~NVQTMessageBox() override;

    static int RunModalMessageBox(QWidget* parent, const QString& headline, const QString& description,
                                  const QString& checkBoxText, const QString& acceptTitle,
                                  const QString& rejectTitle, bool rejectIsDefault = false,
                                  const QString& logo = QStringLiteral("logo"), int maxDescriptionHeight = 0);

    int runModal();
    // True under the key: 1 without a box. Otherwise the box with "Don't ask me again"; the
    // tick is stored only when accepted. An empty key: 0 without a box.
    int runModalForDontAskAgainKey(const std::string& key);
    // The same question without waiting: the box opens window-modal to its parent and returns
    // at once; when it closes, the tick is stored as above, done gets the result word and the box
    // deletes itself. A true key or an empty one answers done at once (1 or 0) without a box.
    // The box must be made with new.
    void openForDontAskAgainKey(const std::string& key, std::function<void(int result)> done);
    // True under the remember key: the stored selection (1 or 0) without a box. Otherwise the
    // box with "Remember my selection"; the tick is stored under the remember key, and when
    // ticked the choice under the selection key. An empty key: 0 without a box.
    int runModalForRememberSelectionKey(const std::string& rememberKey, const std::string& selectionKey);

    // A button between the rejecting and the accepting one (the newest leftmost) that calls
    // the callback and leaves the box open. The integer is not used.
    void addCustomButton(const QString& title, std::function<void()> callback, int unused = 0);
    void setMessageBodyTextFormat(Qt::TextFormat format);
    void disableWindowStaysOnTop();  // before showing
    void considerCheckBoxStateInMessageBoxResult(int& result) const;

private Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    struct Form;

    void setupImage(const QString& logo);
    void setupButtons(const QString& acceptTitle, const QString& rejectTitle, bool rejectIsDefault);
    void setupScrollbar();
    void showCheckBox(const QString& text);

    std::unique_ptr<Form> mForm;
};
