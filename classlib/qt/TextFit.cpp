#include "classlib/qt/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QRegularExpression>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>

namespace TextFit {

namespace {

constexpr int kGap = 2;  // pixels kept free between a widened control and its neighbour

// A push button's text needs its width plus the frame and the focus rectangle's room.
QSize pushButtonNeed(const QPushButton* button) {
    const QFontMetrics metrics(button->font());
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    const int frame =
        button->isFlat() ? 0 : 2 * (button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) + 3);
    return QSize(text.width() + frame, text.height());
}

// A check box or radio button: its indicator, the spacing and the text.
QSize checkNeed(const QAbstractButton* button) {
    const QFontMetrics metrics(button->font());
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    const int indicator = button->style()->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, button);
    const int spacing = button->style()->pixelMetric(
        radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    return QSize(indicator + spacing + text.width() + 1, std::max(text.height(), 0));
}

QSize labelNeed(const QLabel* label) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return QSize();
    const QFontMetrics metrics(label->font());
    const QRect contents = label->contentsRect();
    // Unwrapped, a label still breaks its lines at each line break of its text.
    if (!label->wordWrap()) return metrics.size(0, label->text()) + (label->size() - contents.size());
    // A wrapped text needs the height of its lines, and the width of its longest word.
    // A label whose text can be selected lays it out as a document, whose lines are not
    // quite those of the plain measure: its own answer for its width counts there.
    int height = label->heightForWidth(label->width());
    if (label->textInteractionFlags() == Qt::NoTextInteraction || height < 0) {
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(contents.width(), 1), INT_MAX),
                                                   Qt::TextWordWrap | int(label->alignment()), label->text());
        height = wrapped.height() + (label->height() - contents.height());
    }
    int widest = 0;
    for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const QSize frame = label->size() - contents.size();
    return QSize(std::max(widest, 1) + frame.width(), height);
}

QSize groupNeed(const QGroupBox* group) {
    if (group->title().isEmpty()) return QSize();
    const QFontMetrics metrics(group->font());
    return QSize(metrics.size(Qt::TextShowMnemonic, group->title()).width() + 16, 0);
}

int oneLineWidth(const QLabel* label) {
    const QFontMetrics metrics(label->font());
    return metrics.size(0, label->text()).width() + (label->width() - label->contentsRect().width()) + 1;
}

bool wraps(const QWidget* control) {
    const auto* label = qobject_cast<const QLabel*>(control);
    return label && label->wordWrap();
}

QString shownText(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    return QString();
}

bool isCut(const QWidget* control, const QSize& needed) {
    return needed.isValid() && (needed.width() > control->width() || needed.height() > control->height());
}

// How far right control may grow: the container's edge, or the nearest sibling that
// stands to its right on the same rows.
int rightLimit(const QWidget* control, const QWidget* container) {
    int limit = container->width() - kGap;
    const QRect own = control->geometry();
    for (const QObject* child : container->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!sibling || sibling == control || sibling->isWindow() || qobject_cast<const QGroupBox*>(sibling)) continue;
        const QRect other = sibling->geometry();
        if (other.bottom() < own.top() || other.top() > own.bottom()) continue;
        if (other.left() >= own.right()) limit = std::min(limit, other.left() - kGap);
    }
    return limit;
}

// How far down a wrapping label may grow: the container's edge or the nearest sibling below.
int bottomLimit(const QWidget* control, const QWidget* container) {
    int limit = container->height() - kGap;
    const QRect own = control->geometry();
    for (const QObject* child : container->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!sibling || sibling == control || sibling->isWindow() || qobject_cast<const QGroupBox*>(sibling)) continue;
        const QRect other = sibling->geometry();
        if (other.right() < own.left() || other.left() > own.right()) continue;
        if (other.top() > own.bottom()) limit = std::min(limit, other.top() - kGap);
    }
    return limit;
}

}  // namespace

QSize Needed(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) return labelNeed(label);
    if (const auto* push = qobject_cast<const QPushButton*>(control)) {
        if (push->text().isEmpty()) return QSize();
        return pushButtonNeed(push);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        if (button->text().isEmpty()) return QSize();
        return checkNeed(button);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) return groupNeed(group);
    return QSize();
}

std::vector<ClippedControl> Clipped(const QWidget* root) {
    std::vector<ClippedControl> clipped;
    std::vector<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<const QWidget*>()) widgets.push_back(child);
    for (const QWidget* control : widgets) {
        const QSize needed = Needed(control);
        if (!isCut(control, needed)) continue;
        ClippedControl cut;
        cut.widget = control;
        cut.id = control->property("zavControlId").toInt();
        cut.text = shownText(control);
        cut.needed = QSize(std::max(needed.width(), control->width()), std::max(needed.height(), control->height()));
        cut.given = control->size();
        clipped.push_back(cut);
    }
    return clipped;
}

void FitAll(QWidget* container) {
    for (QObject* child : container->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow()) continue;
        QSize needed = Needed(control);
        if (!isCut(control, needed)) continue;
        // A wrapping label first takes the width of its text on one line, as far as there is room.
        const int wanted = wraps(control) ? oneLineWidth(static_cast<QLabel*>(control)) : needed.width();
        if (wanted > control->width()) {
            const int width = std::min(wanted, rightLimit(control, container) - control->x());
            if (width > control->width()) control->resize(width, control->height());
            needed = Needed(control);  // a wrapped text needs fewer lines when wider
        }
        if (wraps(control) && needed.height() > control->height()) {
            const int height = std::min(needed.height(), bottomLimit(control, container) - control->y());
            if (height > control->height()) control->resize(control->width(), height);
        }
    }
}

}  // namespace TextFit
