/*
 * Shows two dialogs: an about box and a password prompt for an encrypted document. The prompt
 * unrolls below the owner's title bar on one timer, then shows its controls, while a second timer
 * enables Finish as soon as something was typed. Finish opens the document at pdfPath with that
 * password: a wrong one leaves the prompt open for another try, any other error rejects it, and
 * success stores the page count and accepts. pdfPath and the two text lines have to be set
 * beforehand; without both lines nothing is painted.
 */
#include "app/Dlg_Input.h"

#include "app/QVAppServices.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "ui/controls/CSkinResources.h"

#include <ErrorCodes.h>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace qv {

namespace {

const QColor kAboutFill(245, 245, 248);
const QColor kEdgeColour(216, 220, 224);
constexpr int kOpeningSteps = 5;

const char kWrongPassword[] = "Incorrect password.\nPlease enter the correct password.";
const char kCannotOpen[] = "This file cannot be opened.\nPlease rename it in English and try again!";

// Cuts to whole pixels: 450 at a scale of 1.25 is 562.5 and gives 562.
int scaled(double length, double scale)
{
    return static_cast<int>(length * scale);
}

QFont textFont(int points)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(points);
    return font;
}

} // namespace

Dlg_About::Dlg_About(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About the Company"));
    setFixedSize(scaled(507, g_scaleX), scaled(298, g_scaleY));
    auto* name = new QLabel(QStringLiteral("Paperlane"), this);
    QFont nameFont(QStringLiteral("Microsoft Yahei"));
    // The size is cut before it is doubled, so it stays even: at 1.25, 14 becomes 17 and the font
    // 34 pixels high.
    nameFont.setPixelSize(scaled(14, g_scaleX) * 2);
    name->setFont(nameFont);
    name->setGeometry(scaled(150, g_scaleX), scaled(30, g_scaleY), scaled(315, g_scaleX), scaled(34, g_scaleY));
    m_version = new QLabel(QStringLiteral("version: v1.0"), this);
    m_version->setGeometry(scaled(150, g_scaleX), scaled(66, g_scaleY), scaled(300, g_scaleX), scaled(18, g_scaleY));
    m_version->setText(QStringLiteral("Version: ") + QLatin1String(kQVProductVersion));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(scaled(385, g_scaleX), scaled(252, g_scaleY), scaled(80, g_scaleX), scaled(24, g_scaleY));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString Dlg_About::versionText() const
{
    return m_version->text();
}

void Dlg_About::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kAboutFill);
    const QImage& logo = qv_skinPicture(qv_skinImagePath(QStringLiteral("AppIcon/paperlane-128.png")));
    // Without the picture the box still opens, just without a logo.
    if (!logo.isNull())
        painter.drawImage(QRect(70, 30, scaled(64, g_scaleX), scaled(64, g_scaleY)), logo);
}

Dlg_Input::Dlg_Input(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , m_targetWidth(scaled(450, g_scaleX))
    , m_targetHeight(scaled(215, g_scaleY))
{
    setModal(true);
    m_backgroundPath = qv_skinImagePath(QStringLiteral("decrypt/bk.png"));
    resize(m_targetWidth, m_targetHeight);

    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setPlaceholderText(QStringLiteral("Password"));
    m_edit->setFont(textFont(9));
    m_edit->setGeometry(scaled(183, g_scaleX), scaled(110, g_scaleY), scaled(216, g_scaleX), scaled(22, g_scaleY));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Cancel from becoming the button that Enter presses when it has the focus.
    m_cancel->setAutoDefault(false);
    m_cancel->setGeometry(scaled(193, g_scaleX), scaled(170, g_scaleY), scaled(103, g_scaleX), scaled(26, g_scaleY));
    m_finish = new QPushButton(QStringLiteral("Finish"), this);
    m_finish->setDefault(true);
    m_finish->setGeometry(scaled(328, g_scaleX), scaled(170, g_scaleY), scaled(103, g_scaleX), scaled(26, g_scaleY));
    connect(m_cancel, &QPushButton::clicked, this, &Dlg_Input::OnCancel);
    connect(m_finish, &QPushButton::clicked, this, &Dlg_Input::OnFinish);
    // Enter follows the same rule as the button, as of the last tick of m_finishTimer.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_finish->isEnabled())
            OnFinish();
    });

    // The controls stay hidden until the prompt is fully open; onOpeningTick shows them.
    m_edit->hide();
    m_cancel->hide();
    m_finish->hide();
    m_finish->setEnabled(false);

    m_openTimer.setInterval(20);
    connect(&m_openTimer, &QTimer::timeout, this, &Dlg_Input::onOpeningTick);
    // Finish only with a password that is not blanks alone; the blanks around
    // it are part of what is tried.
    m_finishTimer.setInterval(100);
    connect(&m_finishTimer, &QTimer::timeout, this,
            [this] { m_finish->setEnabled(!m_edit->text().trimmed().isEmpty()); });
}

// Without an owner or a child named "titleBar" the position is left to the system.
void Dlg_Input::place()
{
    // Centred below the title bar of the owner's window.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QWidget* titleBar = owner ? owner->findChild<QWidget*>(QStringLiteral("titleBar")) : nullptr;
    if (!titleBar)
        return;
    // A top-level window is moved in screen coordinates, so the bar is mapped to them. With a bar
    // from 100, 900 wide, and a prompt 450 wide, the left edge is 100 + 450 - 225 = 325.
    // QRect::bottom() is the last row inside, hence the 1 added.
    const QRect bar(titleBar->mapToGlobal(QPoint(0, 0)), titleBar->size());
    move(bar.left() + bar.width() / 2 - m_targetWidth / 2, bar.bottom() + 1);
}

void Dlg_Input::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A prompt that is open or opening does not unroll again when it is shown once more.
    if (m_expanded || m_openTimer.isActive())
        return;
    place();
    m_currentHeight = 0;
    m_openTimer.start();
    m_finishTimer.start();
}

void Dlg_Input::onOpeningTick()
{
    // For a height of 215 the step is 43. Five ticks reach 215, which is not yet above the target;
    // the sixth, at 258, is cut back to 215 and ends the opening, after about 120 ms.
    m_currentHeight += m_targetHeight / kOpeningSteps;
    if (m_currentHeight > m_targetHeight) {
        m_currentHeight = m_targetHeight;
        m_expanded = true;
        m_openTimer.stop();
        m_edit->show();
        m_edit->setFocus();
        m_cancel->show();
        m_finish->show();
    }
    // The height is kept at 1 or more, so the window does not become empty.
    resize(m_targetWidth, std::max(m_currentHeight, 1));
    update();
}

// Called before each done() here, so neither timer goes on ticking for a closed prompt.
void Dlg_Input::stopTimers()
{
    m_openTimer.stop();
    m_finishTimer.stop();
}

void Dlg_Input::paintEvent(QPaintEvent*)
{
    if (firstLine.isEmpty() || secondLine.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage& background = qv_skinPicture(m_backgroundPath);
    if (!background.isNull())
        painter.drawImage(rect(), background);
    painter.setPen(kEdgeColour);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The text waits for the full height, like the controls; until then only background and edge
    // are drawn.
    if (!m_expanded)
        return;
    painter.setFont(textFont(10));
    const QRect first(scaled(180, g_scaleX), scaled(40, g_scaleY), scaled(225, g_scaleX), scaled(16, g_scaleY));
    const QRect second = first.translated(0, scaled(24, g_scaleY));
    painter.setPen(Qt::black);
    // A line too long for its field, such as a long file name, is cut with an ellipsis at the end.
    painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(firstLine, Qt::ElideRight, first.width()));
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(secondLine, Qt::ElideRight, second.width()));
}

void Dlg_Input::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the prompt; Enter reaches Finish through the
    // edit.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dlg_Input::closeEvent(QCloseEvent* event)
{
    // Closing the window from outside is refused; the prompt ends through done(), from Cancel or
    // Finish.
    event->ignore();
}

void Dlg_Input::OnCancel()
{
    stopTimers();
    done(QDialog::Rejected);
}

// Tries the password by really opening the document. m_strPassword is set before the outcome is
// known, so it counts only when the dialog was accepted.
void Dlg_Input::OnFinish()
{
    m_strPassword = m_edit->text();
    QVAutoreleaseScope pool;
    QVString* path = QVString::stringWithCString(pdfPath.toUtf8().constData());
    QVString* secret = QVString::stringWithCString(m_strPassword.toUtf8().constData());
    QVString relative(-1, kParserConfigInBundle);
    const QVString* cmapFile = qv_appResourcePath(&relative);
    // The one text typed is passed for both password arguments.
    auto document = std::make_unique<XPDFDocument>(path, const_cast<QVString*>(cmapFile), secret, secret);
    const int code = document->errorCode();
    // Code and page count are read first and the document is freed right after, so it is not held
    // open behind a message box.
    const int pages = document->getNumPages();
    document.reset();
    if (code == errEncrypted) {
        // The prompt and its timers keep running, and the typed text stays in the edit to be
        // corrected.
        qv_appServices()->showWarning(this, QStringLiteral("Incorrect Password"), QLatin1String(kWrongPassword));
        return;
    }
    if (code != errNone) {
        // Damaged, unreadable or without a catalog: the file can't be used,
        // whatever the password.
        stopTimers();
        done(QDialog::Rejected);
        // The prompt is already closed here, so the box belongs to its parent.
        qv_appServices()->showError(parentWidget(), QStringLiteral("Error"), QLatin1String(kCannotOpen));
        return;
    }
    m_strPageCount = QString::number(pages);
    stopTimers();
    done(QDialog::Accepted);
}

} // namespace qv
