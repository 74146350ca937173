// The options panel on the right of the main window: the preview of the
// chosen file's first page, its page range (all pages or a custom range,
// checked when the range field loses the focus), the output format of the
// rows, OCR with its primary language, the output folder with Browse and
// Reveal, and the buttons of the format's and OCR's advanced options. Its
// choices live in the profile.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace qv {

class CButtonSTShading;
class CDlg_Main;
class CSkinComboBox;

// The message for a range that does not fit the file of source with
// pageCount pages.
QString qv_invalidRangeMessage(const QString& source, int pageCount);

class CDlg_Option : public QWidget {
public:
    explicit CDlg_Option(CDlg_Main* main);

    // The output folder as the edit holds it now.
    QString outputDirectory() const;
    void OnBrowse();
    void OnReveal();
    void LoadOCRLanguage();
    // Shows a row's range and format (no row: the defaults).
    void ShowRow(int row);

    void OnSelchangeFormat();
    void OnCheckOCR();
    void OnCheckAllPages();
    void OnCheckCustomPages();
    void OnChangePageRange();
    void OnSetfocusPageRange();
    void OnKillfocusPageRange();
    void OnFormatOptions();
    void OnOCROptions();

    CSkinComboBox* formatCombo() const { return m_format; }
    CSkinComboBox* languageCombo() const { return m_language; }
    QLineEdit* rangeEdit() const { return m_rangeEdit; }
    QLineEdit* outputEdit() const { return m_outputEdit; }
    CButtonSTShading* allPagesBox() const { return m_allPages; }
    CButtonSTShading* customBox() const { return m_custom; }
    CButtonSTShading* ocrBox() const { return m_ocr; }
    CButtonSTShading* ocrOptionsButton() const { return m_ocrOptions; }
    QLabel* allPagesLabel() const { return m_allLabel; }
    QLabel* customLabel() const { return m_customLabel; }
    QLabel* ocrLabel() const { return m_ocrLabel; }
    QRect previewFrame() const;
    // The height that holds every control of the panel.
    int neededHeight() const;

    // The rendered first page of the chosen file, where it is drawn, and the
    // file it shows.
    QImage previewImage;
    QRect previewRect;
    QString previewPath;
    // 1 while the file list is empty (only the colours change); set through
    // setListEmpty.
    int m_bListEmpty = 1;
    void setListEmpty(bool empty);
    // The row whose range the edit shows.
    int m_nRangeRow = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedRow() const;
    void setRowRange(int row, const QString& range);
    void setRangeChoice(bool all);
    QLabel* addLabel(const QString& text, bool grey = false);
    // A label whose click acts as the control beside it.
    QLabel* addClickLabel(const QString& text, std::function<void()> onClick);
    CButtonSTShading* addPictureButton(const QString& folder);

    CDlg_Main* m_main;
    CSkinComboBox* m_format;
    CSkinComboBox* m_language;
    QLineEdit* m_rangeEdit;
    QLineEdit* m_outputEdit;
    CButtonSTShading* m_browse;
    CButtonSTShading* m_reveal;
    CButtonSTShading* m_formatOptions;
    CButtonSTShading* m_ocrOptions;
    CButtonSTShading* m_ocr;
    CButtonSTShading* m_allPages;
    CButtonSTShading* m_custom;
    QLabel* m_previewHeading;
    QLabel* m_rangeHeading;
    QLabel* m_allLabel;
    QLabel* m_example;
    QLabel* m_customLabel;
    QLabel* m_formatHeading;
    QLabel* m_ocrLabel;
    QLabel* m_folderHeading;
    bool m_showingRow = false;
};

} // namespace qv
