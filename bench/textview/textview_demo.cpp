// Shows TDEVeza as the log pane uses it, with word wrap at 40 columns so that the Japanese
// lines wrap, and saves the window as a PNG: textview_demo [out.png]

#include "textview/DEVeza.h"

#include <QApplication>
#include <QTimer>

using velv::TDEVeza;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("textview_demo.png");
    TDEVeza view;
    view.setWindowTitle(QStringLiteral("TDEVeza"));
    view.resize(720, 420);
    view.ReadOnly = true;
    view.UndoBuf = 0;
    view.SetColor(QColor(0xC0, 0xC0, 0xC0));
    view.SetColumn(40);
    view.SetShowEOF(false);
    // The user-draw callback gives the five characters of "Error:" a red background. It also
    // colours the first "/home/" path blue up to the next space: in "コピー
    // /home/ann/work/案件A/部品図_001.dwg <OK>" the colour starts at index 4 and stops before " <OK>".
    view.OnUserClientTextDraw = [](TDEVeza* v, int l1, int, int, int, int, int) {
        const QString line = v->Lines()->Get(l1);
        if (line.contains(u"Error:"))
            v->SetTxtColor2(0, l1, 5, Qt::black, Qt::red, false, -1, 0, 0, 0);
        const qsizetype path = line.indexOf(u"/home/");
        if (path >= 0) {
            qsizetype end = line.indexOf(u' ', path);
            // A path with no space after it is coloured to the end of the line.
            if (end < 0) end = line.size();
            v->SetTxtColor2(int(path), l1, int(end - path), Qt::blue, v->Color(), true, -1, 0, 0,
                            0);
        }
    };
    view.AppendLines({
        QStringLiteral("バックアップを開始します 2026/12/12 14:00"),
        QStringLiteral(
            "対象フォルダ: /home/ann/work/案件A/ "
            "の変更されたファイルを履歴フォルダへ保存しています。長い行は四十桁で折り返されます。"),
        QStringLiteral("コピー /home/ann/work/案件A/部品図_001.dwg <OK>"),
        QStringLiteral(
            "Error:コピーできませんでした /home/ann/work/案件A/組立図.dwg (code:13) (004)"),
        QStringLiteral("> 引用行は灰色で表示されます"),
        QStringLiteral("詳しくは https://example.com/velvane/help を参照してください"),
        QStringLiteral("終了しました　エラー 1 件"),
    });
    view.show();
    view.setFocus();
    // The 300 ms wait lets the event loop show and paint the window before it is grabbed. quit()
    // then ends exec(), whose result main returns.
    QTimer::singleShot(300, &app, [&] {
        view.grab().save(out);
        app.quit();
    });
    return app.exec();
}
