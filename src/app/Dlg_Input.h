// Two small modal dialogs: the about box with the product's name, version and
// logo, and the password prompt of an encrypted PDF file, which slides open
// below the title bar and tries each password with the PDF parser.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

// The version the about box shows: the project's version.
inline constexpr const char* kQVProductVersion = PAPERLANE_VERSION;

class Dlg_About : public QDialog {
public:
    explicit Dlg_About(QWidget* parent = nullptr);
    QString versionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_version = nullptr;
};

class Dlg_Input : public QDialog {
    Q_OBJECT

public:
    explicit Dlg_Input(QWidget* owner = nullptr);

    // Set by the caller before the prompt runs: the file, its name and its
    // size text.
    QString pdfPath;
    QString firstLine;
    QString secondLine;
    // On acceptance: the password and the page count as decimal text.
    QString m_strPassword;
    QString m_strPageCount;

    QLineEdit* edit() const { return m_edit; }
    QPushButton* finishButton() const { return m_finish; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool expanded() const { return m_expanded; }
    int targetWidth() const { return m_targetWidth; }
    int targetHeight() const { return m_targetHeight; }

    void OnFinish();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onOpeningTick();
    void stopTimers();
    void place();

    QString m_backgroundPath;
    int m_targetWidth;
    int m_targetHeight;
    QLineEdit* m_edit;
    int m_currentHeight = 0;
    bool m_expanded = false;
    QPushButton* m_cancel;
    QPushButton* m_finish;
    QTimer m_openTimer;
    QTimer m_finishTimer;
};

} // namespace qv
