// The preferences dialog and the six option dialogs. Each is a settings
// holder without widgets (load, save, copy into the option records the
// conversion uses) and a view built over it from a table of its controls.
#pragma once

#include "settings/QVSettingsFile.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class CButtonSTShading;
class CSkinComboBox;
class QVPDFOCROptions;
class QVPDFOptions;

// The values of one settings group in Settings.xml.
class QVSettingsHolder {
public:
    explicit QVSettingsHolder(QVSettingsGroup group, const QString& path = qv_settingsFilePath());
    virtual ~QVSettingsHolder() = default;
    // Defaults, then the file; false (defaults kept) when it can't be read.
    virtual bool LoadSettings();
    // False when the file can't be written, with the cause in *problem.
    virtual bool SaveSettings(QString* problem = nullptr);
    // The values as the conversion of format takes them.
    void CopyToOptions(const QString& format, QVPDFOptions* options) const;

    QVSettingsGroup group;
    QString path;
    QVSettingsValues values;
};

// The OCR holder: the primary language lives in the profile, the rest in
// Settings.xml.
class QVOCRSettingsHolder : public QVSettingsHolder {
public:
    explicit QVOCRSettingsHolder(const QString& path = qv_settingsFilePath());
    bool LoadSettings() override;
    bool SaveSettings(QString* problem = nullptr) override;
    // A new record for the conversion; the caller owns it.
    QVPDFOCROptions* MakeOCROptions() const;
    int primaryLanguageIndex = 0;
};

// The shared view: a heading, then rows of combos, check boxes and a radio
// pair bound to the holder's values; OK saves, Cancel leaves the file alone.
// A file that can't be written is named with its cause, and the dialog stays
// open with the choices, for OK to try again or closing it to leave them.
class QVOptionDialog : public QDialog {
public:
    QVOptionDialog(QVSettingsHolder* holder, const QString& caption, const QString& heading, QWidget* parent);
    ~QVOptionDialog() override;

    CSkinComboBox* comboFor(int QVSettingsValues::*member) const;
    CButtonSTShading* checkFor(int QVSettingsValues::*member) const;
    // The radio pair's buttons (first: value 0).
    CButtonSTShading* radio(int index) const { return m_radios[static_cast<size_t>(index)]; }
    QVSettingsHolder* holder() const { return m_holder.get(); }
    void accept() override;

protected:
    void addSection(const QString& text);
    void addHint(const QString& text);
    CSkinComboBox* addCombo(const QStringList& items, int QVSettingsValues::*member);
    void addCheck(const QString& text, int QVSettingsValues::*member);
    void addRadioPair(const QString& first, const QString& second, int QVSettingsValues::*member);
    // Called once the rows are added: the OK button.
    void finish();
    virtual void readControls();
    void paintEvent(QPaintEvent* event) override;

    std::unique_ptr<QVSettingsHolder> m_holder;

private:
    struct Combo {
        int QVSettingsValues::*member;
        CSkinComboBox* box;
    };
    struct Check {
        int QVSettingsValues::*member;
        CButtonSTShading* box;
    };
    QVBoxLayout* m_layout;
    std::vector<Combo> m_combos;
    std::vector<Check> m_checks;
    CButtonSTShading* m_radios[2] = {nullptr, nullptr};
    int QVSettingsValues::*m_radioMember = nullptr;
};

class Dlg_Setting : public QVOptionDialog {
public:
    explicit Dlg_Setting(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_Excel : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_Excel(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_HTML : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_HTML(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_Image : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_Image(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_PPT : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_PPT(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_Word : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_Word(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
};
class Dlg_MoreSetting_OCRTesseract : public QVOptionDialog {
public:
    explicit Dlg_MoreSetting_OCRTesseract(QWidget* parent = nullptr, const QString& path = qv_settingsFilePath());
    CSkinComboBox* primaryCombo() const { return m_primary; }
    QVOCRSettingsHolder* ocrHolder() const { return static_cast<QVOCRSettingsHolder*>(m_holder.get()); }

protected:
    void readControls() override;

private:
    CSkinComboBox* m_primary = nullptr;
};

// Runs the options dialog of an output format ("docx", "txt", "xlsx",
// "csv", "pptx", "html", "image") or of "ocr"; true when OK saved it.
bool qv_runFormatOptionsDialog(const QString& format, QWidget* parent);

} // namespace qv
