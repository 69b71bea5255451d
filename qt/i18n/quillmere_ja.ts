<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Quillmere</source>
        <translation>ﾊﾞｰｼﾞｮﾝ情報 Quillmere</translation>
    </message>
</context>
<context>
    <name>WatchWindow</name>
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
        <source>1 file</source>
        <translation>1 ﾌｧｲﾙ</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 ﾌｧｲﾙ</translation>
    </message>
    <message>
        <source>%1 still being written</source>
        <translation>%1 は書き込み中です</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 ﾊﾞｲﾄ</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 ﾊﾞｲﾄ</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>files, bytes</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>memory ran out</source>
        <translation>ﾒﾓﾘが不足しました</translation>
    </message>
    <message>
        <source>%1 could not be collected</source>
        <translation>%1 を集められませんでした</translation>
    </message>
    <message>
        <source>Watching for files written since %1</source>
        <translation>%1 以降に書き込まれたﾌｧｲﾙを監視しています</translation>
    </message>
    <message>
        <source>Copying files: %1 of %2 done, %3 of %4 bytes</source>
        <translation>ｺﾋﾟｰ中 %1 / %2 ﾌｧｲﾙ, %3 / %4 ﾊﾞｲﾄ</translation>
    </message>
    <message>
        <source>Copying files: %1 of %2 done, %3 of %4 bytes; now %5</source>
        <translation>ｺﾋﾟｰ中 %1 / %2 ﾌｧｲﾙ, %3 / %4 ﾊﾞｲﾄ: %5</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>time, why nothing was copied</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1 Copy stopped after %2</source>
        <translation>%1 %2 をｺﾋﾟｰしたところで中止しました</translation>
    </message>
    <message>
        <source>%1 Copy failed: %2</source>
        <translation>%1 ｺﾋﾟｰ失敗: %2</translation>
    </message>
    <message>
        <source>%1 Copy failed: %2; %3 copied</source>
        <translation>%1 ｺﾋﾟｰ失敗: %2 (%3 はｺﾋﾟｰしました)</translation>
    </message>
    <message>
        <source>%1 No room yet in the result directory for %2</source>
        <translation>%1 ResultDirectory の空き容量が足りないため %2 はまだｺﾋﾟｰできません</translation>
    </message>
    <message>
        <source>%1 Copied %2; no room yet in the result directory for %3</source>
        <translation>%1 %2 をｺﾋﾟｰしました (ResultDirectory の空き容量が足りないため %3 はまだｺﾋﾟｰできません)</translation>
    </message>
    <message>
        <source>%1 Copied %2</source>
        <translation>%1 %2 をｺﾋﾟｰしました</translation>
    </message>
    <message>
        <source>in all %1</source>
        <translation>合計 %1</translation>
    </message>
    <message>
        <source>%1 not collected: cannot be read</source>
        <translation>読み取れないため %1 は集めていません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (%2)</source>
        <comment>a path, and why it cannot be read</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between two paths</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 ほか %2 件</translation>
    </message>
    <message>
        <source>Not collected, for it cannot be read: %1.</source>
        <translation>読み取れないため集めていません: %1</translation>
    </message>
    <message>
        <source>Not collected, for they cannot be read: %1.</source>
        <translation>読み取れないため集めていません: %1</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>ｱｸｾｽが拒否されました</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>操作は許可されていません</translation>
    </message>
    <message>
        <source>System error %1</source>
        <translation>ｼｽﾃﾑ ｴﾗｰ %1</translation>
    </message>
    <message>
        <source>%1 not collected: a newer file has the same name</source>
        <translation>同じ名前の新しいﾌｧｲﾙがあるため %1 は集めていません</translation>
    </message>
    <message>
        <source>%1 not collected: %2 for a newer file of the same name, %3 cannot be read</source>
        <translation>同じ名前の新しいﾌｧｲﾙがあるため %2、読み取れないため %3、合わせて %1 は集めていません</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <comment>what a pass did; the files it did not collect</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>time, the files a pass did not collect</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>in all %1; %2 not collected</source>
        <translation>合計 %1 (%2 は集めていません)</translation>
    </message>
</context>
<context>
    <name>RefusalTexts</name>
    <message>
        <source>%1

The result directory &apos;%2&apos; lies in the tree of the target directory &apos;%3&apos;.</source>
        <translation>%1

ResultDirectory の %2 は TargetDirectory の %3 のﾂﾘｰの中にあります。</translation>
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
</TS>
