#pragma once

#include <QLabel>

// A one-line label that fits its text to its width: what does not fit ends in "…" as the
// font measures it, so a wider window shows more. The whole text stays for a tool tip; the
// label never widens what holds it. Plain text always.
namespace kestrova {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString full_;
};

} // namespace kestrova
