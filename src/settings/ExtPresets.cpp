#include "settings/ExtPresets.h"

#include <QStringList>

namespace velv {

std::span<const TExtPreset> ExtPresets()
{
    static const TExtPreset presets[] = {
        // First, as the list an architecture or design office reaches for: every drawing
        // format of the single lists further down in one.
        {QStringLiteral("CAD図面 (すべて)"),
         QStringLiteral(".dwg.dxf.dwt.jww.jwc.sfc.sfz.p21.p2z.pdf"), true},
        {QStringLiteral("Word・Excel"), QStringLiteral(".doc.xls.txt"), true},
        {QStringLiteral("画像"), QStringLiteral(".jpg.gif.bmp"), true},
        {QStringLiteral("HomePage"), QStringLiteral(".htm.jpg.gif"), true},
        {QStringLiteral("Delphi"),
         QStringLiteral(".dpr.pas.dfm.res.dcr.bpl.dpk.dproj.groupproj.ridl"), true},
        {QStringLiteral("Ansys(DesignSpace)"), QStringLiteral(".dsdb.wbdb"), true},
        {QStringLiteral("SolidWorks"), QStringLiteral(".sldprt.slddrw.sldasm.drwdot"), true},
        {QStringLiteral("C++"), QStringLiteral(".vcproj.cpp.c.h.def.resx.ico.rc.txt.ncb.sln"),
         true},
        {QStringLiteral("C#"), QStringLiteral(".csproj.cs.cd.resx.ico.sln.settings.config"), true},
        {QStringLiteral("一太郎・花子"),
         QStringLiteral(".jaw.jbw.jfw.jsw.jtd.jxw.atr.ctl.jah.jsh.jbh"), true},
        // Both leading full stops belong to the list as users have always had it.
        {QStringLiteral("ﾃﾞﾌｫﾙﾄの除外"),
         QStringLiteral("..bak.wbk.xlk.tmp.sys.com.bat.exe.bin.---.1st.prv"), false},
        // After the lists above, so that their order in the menu stays as users know it.
        {QStringLiteral("DWG・DXF"), QStringLiteral(".dwg.dxf.dwt"), true},
        {QStringLiteral("Jw_cad"), QStringLiteral(".jww.jwc"), true},
        {QStringLiteral("電子納品(SFC・P21)"), QStringLiteral(".sfc.sfz.p21.p2z"), true},
        {QStringLiteral("STEP・IGES"), QStringLiteral(".stp.step.igs.iges"), true},
        {QStringLiteral("STL"), QStringLiteral(".stl"), true},
        {QStringLiteral("3D CAD(部品・ｱｾﾝﾌﾞﾘ)"),
         QStringLiteral(".sldprt.sldasm.slddrw.ipt.iam.idw.prt.asm.catpart.catproduct.x_t.x_b"
                        ".3dm.f3d.fcstd"),
         true},
        {QStringLiteral("PDF"), QStringLiteral(".pdf"), true},
        {QStringLiteral("ｵﾌｨｽ文書"),
         QStringLiteral(".doc.docx.xls.xlsx.ppt.pptx.odt.ods.odp.csv.txt"), true},
    };
    return presets;
}

TExtPresetResult ApplyExtPreset(int index, const QString& current)
{
    const auto& presets = ExtPresets();
    const bool known = index >= 0 && index < int(presets.size());
    // Extensions the box holds already are not put in again: applying a list twice, or two
    // lists that share a format, leaves each extension once. The empty one of "..bak" (files
    // without an extension) counts as an extension of its own.
    const auto extensionsOf = [](const QString& list) {
        return list.startsWith(u'.') ? list.mid(1).toLower().split(u'.') : QStringList();
    };
    const QStringList present = extensionsOf(current);
    QString added;
    if (known)
        for (const QString& e : extensionsOf(presets[size_t(index)].extensions))
            if (!present.contains(e) && !extensionsOf(added).contains(e)) added += u'.' + e;
    return {added + current, int(added.size()), current.isEmpty(),
            known ? presets[size_t(index)].taisyo : true};
}

} // namespace velv
