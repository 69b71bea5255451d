<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>CAboutDialog</name>
    <message>
        <source>About Quillmere</source>
        <translation>ﾊﾞｰｼﾞｮﾝ情報 Quillmere</translation>
    </message>
</context>
<context>
    <name>StartDirectory</name>
    <message>
        <source>&apos;%1&apos; does not exist</source>
        <translation>&apos;%1&apos; が見つかりません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a directory</source>
        <translation>&apos;%1&apos; はﾃﾞｨﾚｸﾄﾘではありません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be read</source>
        <translation>&apos;%1&apos; を読み取れません</translation>
    </message>
</context>
<context>
    <name>CWatchWindow</name>
    <message>
        <source>Target directory:</source>
        <translation>TargetDirectory:</translation>
    </message>
    <message>
        <source>Result directory:</source>
        <translation>ResultDirectory:</translation>
    </message>
    <message>
        <source>&amp;About Quillmere...</source>
        <translation>ﾊﾞｰｼﾞｮﾝ情報(Quillmere) (&amp;A)...</translation>
    </message>
    <message>
        <source>Choose Directory...</source>
        <translation>Chose Directory...</translation>
    </message>
</context>
<context>
    <name>PassStatus</name>
    <message>
        <source>Preparing the watch...</source>
        <translation>監視の準備をしています...</translation>
    </message>
    <message>
        <source>Looking for files to copy...</source>
        <translation>ｺﾋﾟｰするﾌｧｲﾙを探しています...</translation>
    </message>
    <message>
        <source>Copying %1 / %2 files: %3</source>
        <translation>ｺﾋﾟｰ中 %1 / %2 ﾌｧｲﾙ: %3</translation>
    </message>
    <message>
        <source>Stopping the copy...</source>
        <translation>ｺﾋﾟｰを中止しています...</translation>
    </message>
    <message>
        <source>The watch moves to the new directory once the copy is done</source>
        <translation>ｺﾋﾟｰが終わりしだい新しい監視ﾃﾞｨﾚｸﾄﾘに切り替えます</translation>
    </message>
    <message>
        <source>%1 Nothing copied: the result directory was not found</source>
        <translation>%1 ResultDirectory が見つからないためｺﾋﾟｰしませんでした</translation>
    </message>
    <message>
        <source>Copy done</source>
        <translation>ｺﾋﾟｰ終了</translation>
    </message>
    <message>
        <source>Copy stopped</source>
        <translation>ｺﾋﾟｰ中止</translation>
    </message>
    <message>
        <source>Copy failed</source>
        <translation>ｺﾋﾟｰ失敗</translation>
    </message>
    <message>
        <source>%1 %2: %3 / %4 files, %5 bytes</source>
        <translation>%1 %2: %3 / %4 ﾌｧｲﾙ, %5 ﾊﾞｲﾄ</translation>
    </message>
    <message>
        <source> (%1 unchanged)</source>
        <translation> (変更なし %1)</translation>
    </message>
</context>
</TS>
