#pragma once
// The About window: the product's name, version and build date, its web
// address as a link and its contact address.
#include <QDialog>

class QLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    void Label4Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Each widget's object name is its member's name.
    QLabel* imgLogo = nullptr;
    QLabel* lblAppName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBuildDate = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblContact = nullptr;
    QLabel* lblCredits = nullptr;
};
