<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>About</name>
    <message>
        <source>man lumesa、または lumesa のソースの README.md</source>
        <translation>man lumesa, or README.md in lumesa's sources</translation>
    </message>
    <message>
        <source>%1 %2（ビルド時）</source>
        <translation>%1 %2 (at build)</translation>
    </message>
    <message>
        <source>同梱のプラグインが使うライブラリ:</source>
        <translation>Libraries of the shipped plug-ins:</translation>
    </message>
    <message>
        <source>JPEG の圧縮を目で確かめるためのツール</source>
        <translation>A tool for judging JPEG compression by eye</translation>
    </message>
    <message>
        <source>ライセンス: GNU GPL バージョン 3 以降 (GPL-3.0-or-later)。プラグインのインターフェースと同梱のプラグインは MIT ライセンスです。</source>
        <translation>License: GNU GPL version 3 or later (GPL-3.0-or-later). The plug-in interface and the shipped plug-ins are under the MIT license.</translation>
    </message>
    <message>
        <source>使っているライブラリ:</source>
        <translation>Libraries used:</translation>
    </message>
    <message>
        <source>説明書: %1</source>
        <translation>Manual: %1</translation>
    </message>
    <message>
        <source>lumesa について</source>
        <translation>About lumesa</translation>
    </message>
</context>
<context>
    <name>Exception</name>
    <message>
        <source>一時ファイル %1を作れません</source>
        <translation>Cannot create the temporary file %1</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ %1 は開けません</source>
        <translation>Cannot open file %1</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ %1 を作成できません</source>
        <translation>Cannot create file %1</translation>
    </message>
    <message>
        <source>ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です</source>
        <translation>Bitmap image is not valid</translation>
    </message>
    <message>
        <source>画像が大きすぎます (%1×%2). 読み込めるのは %3 ピクセル、一辺 %4 ピクセルまでです</source>
        <translation>The picture is too large (%1×%2). Pictures of up to %3 pixels, %4 pixels a side, can be read</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write to %1</translation>
    </message>
    <message>
        <source>PNG画像ではありません</source>
        <translation>Not a PNG image</translation>
    </message>
    <message>
        <source>PNG画像が壊れています (%1)</source>
        <translation>The PNG image is damaged (%1)</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>Out of memory</translation>
    </message>
</context>
<context>
    <name>TBatchWindow</name>
    <message>
        <source>元の画像</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>元のバイト数</source>
        <translation>Bytes before</translation>
    </message>
    <message>
        <source>JPEG のバイト数</source>
        <translation>Bytes after</translation>
    </message>
    <message>
        <source>比</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>画質</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>フォルダーに適用</source>
        <translation>Apply to a folder</translation>
    </message>
    <message>
        <source>ファイルやフォルダーをここにドロップできます</source>
        <translation>Files and folders can be dropped here</translation>
    </message>
    <message>
        <source>ファイルを追加(&amp;I)...</source>
        <translation>Add f&amp;iles...</translation>
    </message>
    <message>
        <source>フォルダーを追加(&amp;D)...</source>
        <translation>Add a fol&amp;der...</translation>
    </message>
    <message>
        <source>取り除く(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>サブフォルダーも含める(&amp;U)</source>
        <translation>Include s&amp;ubfolders</translation>
    </message>
    <message>
        <source>選ぶ(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>既存の JPEG を置き換える(&amp;E)</source>
        <translation>R&amp;eplace existing JPEGs</translation>
    </message>
    <message>
        <source>出力フォルダー(&amp;O)</source>
        <translation>&amp;Output folder</translation>
    </message>
    <message>
        <source>画質(&amp;Q)</source>
        <translation>&amp;Quality</translation>
    </message>
    <message>
        <source>SSIMULACRA 2 がこの値に届く最も低い画質(&amp;S)</source>
        <translation>Lowest quality whose &amp;SSIMULACRA 2 reaches</translation>
    </message>
    <message>
        <source>この大きさに収まる最も高い画質(&amp;Y)</source>
        <translation>Highest quality within this many b&amp;ytes</translation>
    </message>
    <message>
        <source> バイト</source>
        <translation> bytes</translation>
    </message>
    <message>
        <source>スコアも計算する(&amp;C)</source>
        <translation>&amp;Compute the scores too</translation>
    </message>
    <message>
        <source>画質の決め方</source>
        <translation>How the quality is chosen</translation>
    </message>
    <message>
        <source>ダブルクリックでその画像をメインウィンドウで開きます</source>
        <translation>Double-click to open the picture in the main window</translation>
    </message>
    <message>
        <source>開始(&amp;T)</source>
        <translation>S&amp;tart</translation>
    </message>
    <message>
        <source>中止(&amp;A)</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>CSV で保存(&amp;V)...</source>
        <translation>Sa&amp;ve as CSV...</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>色差の画質 %1</source>
        <translation>chroma quality %1</translation>
    </message>
    <message>
        <source>プログレッシブ</source>
        <translation>progressive</translation>
    </message>
    <message>
        <source>ハフマン表を最適化</source>
        <translation>optimised Huffman tables</translation>
    </message>
    <message>
        <source>メタデータを残す</source>
        <translation>metadata kept</translation>
    </message>
    <message>
        <source>メタデータなし</source>
        <translation>no metadata</translation>
    </message>
    <message>
        <source>背景 %1</source>
        <translation>background %1</translation>
    </message>
    <message>
        <source>エンコーダー: %1 (判定 → エンコーダーの設定 のとおり)</source>
        <translation>Encoder: %1 (as set in Judge → Encoder options)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>ファイルを追加</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>フォルダーを追加</source>
        <translation>Add a folder</translation>
    </message>
    <message>
        <source>出力フォルダー</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>画像のファイルかフォルダーを加えてください</source>
        <translation>Add picture files or folders first</translation>
    </message>
    <message>
        <source>出力フォルダーを選んでください</source>
        <translation>Choose an output folder first</translation>
    </message>
    <message>
        <source>出力フォルダーが元の画像のフォルダーです。別のフォルダーを選んでください</source>
        <translation>The output folder is a folder of the sources. Choose another one</translation>
    </message>
    <message>
        <source>出力フォルダーを使えません: %1</source>
        <translation>The output folder cannot be used: %1</translation>
    </message>
    <message>
        <source>ファイルを探しています…</source>
        <translation>Looking for the files…</translation>
    </message>
    <message>
        <source>メモリーが足りません</source>
        <translation>Not enough memory</translation>
    </message>
    <message>
        <source>作業のスレッドを始められません</source>
        <translation>The work cannot start: no thread is available</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>止まりました: %1</source>
        <translation>Stopped: %1</translation>
    </message>
    <message>
        <source>中止しました (%1 / %2 個)</source>
        <translation>Cancelled (%1 of %2 done)</translation>
    </message>
    <message>
        <source>終わりました</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>合計: %1 / %2 個、節約 %3 バイト、失敗 %4 個</source>
        <translation>Total: %1 of %2 files, %3 bytes saved, %4 failed</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>%1 を保存できません: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>フォルダーを読めません: %1</source>
        <translation>Cannot read the folder: %1</translation>
    </message>
    <message>
        <source>たどり着けません: %1</source>
        <translation>Cannot reach it: %1</translation>
    </message>
    <message>
        <source>フォルダーです (サブフォルダーも含めると、中の画像を変換します)</source>
        <translation>It is a folder (Include subfolders encodes the pictures in it)</translation>
    </message>
    <message>
        <source>2 回指定されています</source>
        <translation>It is given twice</translation>
    </message>
    <message>
        <source>出力 %1 は %2 の出力でもあります</source>
        <translation>Its output %1 would also be the output of %2</translation>
    </message>
    <message>
        <source>出力 %1 は元の画像 %2 です</source>
        <translation>Its output %1 is the source %2</translation>
    </message>
    <message>
        <source>出力 %1 はフォルダーです</source>
        <translation>Its output %1 is a folder</translation>
    </message>
    <message>
        <source>その JPEG が既にあります (「%1」で置き換えます)</source>
        <translation>Its JPEG exists (“%1” replaces it)</translation>
    </message>
    <message>
        <source>JPEG が作業中に現れました (「%1」で置き換えます)</source>
        <translation>Its JPEG appeared meanwhile (“%1” replaces it)</translation>
    </message>
    <message>
        <source>ファイルがありません</source>
        <translation>No such file</translation>
    </message>
    <message>
        <source>ファイルを開けません: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>ファイルを開けません</source>
        <translation>Cannot open the file</translation>
    </message>
    <message>
        <source>フォルダーです</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>通常のファイルではありません (FIFO)</source>
        <translation>Not a regular file (a FIFO)</translation>
    </message>
    <message>
        <source>通常のファイルではありません (デバイス)</source>
        <translation>Not a regular file (a device)</translation>
    </message>
    <message>
        <source>通常のファイルではありません (ソケット)</source>
        <translation>Not a regular file (a socket)</translation>
    </message>
    <message>
        <source>画像が大きすぎます (ヘッダーの %1×%2 ピクセルはファイルの %3 バイトに収まりません)</source>
        <translation>The picture is too large (its header claims %1×%2 pixels, more than the file's %3 bytes can hold)</translation>
    </message>
    <message>
        <source>画像が大きすぎます (%1×%2。上限は 1 辺 65535 ピクセル、全体で 2^28 ピクセル)</source>
        <translation>The picture is too large (%1×%2; the limits are 65535 pixels a side and 2^28 pixels)</translation>
    </message>
    <message>
        <source>画像が大きすぎます (上限は 1 辺 65535 ピクセル、全体で 2^28 ピクセル)</source>
        <translation>The picture is too large (the limits are 65535 pixels a side and 2^28 pixels)</translation>
    </message>
    <message>
        <source>JPEG ファイルではありません</source>
        <translation>Not a JPEG file</translation>
    </message>
    <message>
        <source>JPEG のデータが途中で終わっています</source>
        <translation>The JPEG's data ends early</translation>
    </message>
    <message>
        <source>JPEG が壊れています</source>
        <translation>The JPEG is corrupt</translation>
    </message>
    <message>
        <source>JPEG ライブラリーには大きすぎる画像です</source>
        <translation>The picture is too large for the JPEG library</translation>
    </message>
    <message>
        <source>このプログラムが復号できない符号化の JPEG です (libjpeg のメッセージ %1)</source>
        <translation>The JPEG uses a coding this program cannot decode (libjpeg message %1)</translation>
    </message>
    <message>
        <source>壊れているか、名前が示す種類の画像ではありません</source>
        <translation>Damaged, or not a picture of the kind its name says</translation>
    </message>
    <message>
        <source>名前が示す種類の画像ではありません (%1 として読むプラグインがありません)</source>
        <translation>Not a picture of the kind its name says (no plug-in takes it as %1)</translation>
    </message>
    <message>
        <source>この形式を読むものがありません (プラグインのフォルダーがありません)</source>
        <translation>No reader for this format (no plug-in folder)</translation>
    </message>
    <message>
        <source>%1 のプラグインにはこの形式を読むものがありません</source>
        <translation>No reader for this format among the plug-ins of %1</translation>
    </message>
    <message>
        <source>画像が空です</source>
        <translation>The picture is empty</translation>
    </message>
    <message>
        <source>画質 %1 で %2 バイトになり、上限の %3 バイトを超えます</source>
        <translation>Quality %1 gives %2 bytes, above the limit of %3 bytes</translation>
    </message>
    <message>
        <source>%1 バイト以下になる画質がありません</source>
        <translation>No quality gives a JPEG of at most %1 bytes</translation>
    </message>
    <message>
        <source>SSIMULACRA 2 が %1 に届く画質がありません</source>
        <translation>No quality reaches a SSIMULACRA 2 score of %1</translation>
    </message>
    <message>
        <source>フォルダー %1 を作れません: %2</source>
        <translation>Cannot make the folder %1: %2</translation>
    </message>
    <message>
        <source>フォルダー %1 を作れません: 同じ名前のファイルがあります</source>
        <translation>Cannot make the folder %1: a file has that name</translation>
    </message>
    <message>
        <source>出力の名前が長すぎます</source>
        <translation>The output's name is too long</translation>
    </message>
    <message>
        <source>出力フォルダーにファイルを作れません: %1</source>
        <translation>Cannot create a file in the output folder: %1</translation>
    </message>
    <message>
        <source>出力を書き込めません: %1</source>
        <translation>Cannot write the output: %1</translation>
    </message>
    <message>
        <source>出力に名前を付けられません: %1</source>
        <translation>Cannot name the output: %1</translation>
    </message>
    <message>
        <source>出力フォルダー %1 は元の画像のフォルダー %2 です</source>
        <translation>The output folder %1 is the source folder %2</translation>
    </message>
    <message>
        <source>出力フォルダー %1 は存在しないものへのシンボリックリンクです (%2)</source>
        <translation>The output folder %1 is a symbolic link to nothing (%2)</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>スキップ</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>失敗</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>理由</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>作業中: %1</source>
        <translation>Working on: %1</translation>
    </message>
    <message>
        <source>、スキップ %1 個: その JPEG が既にあります</source>
        <translation>, %1 skipped: their JPEG exists</translation>
    </message>
    <message>
        <source>%1 バイト以下になる画質がありません (JPEG に入れる色プロファイルだけで %2 バイトです)</source>
        <translation>No quality gives a JPEG of at most %1 bytes (the color profile it carries takes %2 bytes)</translation>
    </message>
    <message>
        <source>%1×%1 ピクセルより小さい画像には SSIMULACRA 2 の値がないため、目標の値を満たせません (この画像は %2×%3)</source>
        <translation>The score cannot be met: SSIMULACRA 2 has no score for pictures below %1×%1 pixels (this one is %2×%3)</translation>
    </message>
    <message>
        <source>出力フォルダー %1 なので、中は見ません</source>
        <translation>It is the output folder %1: not walked</translation>
    </message>
    <message>
        <source>小さくならない</source>
        <translation>Not smaller</translation>
    </message>
    <message>
        <source>JPEG の %1 バイトが元の %2 バイトより小さくなりません</source>
        <translation>Its JPEG of %1 bytes is not smaller than the source&apos;s %2 bytes</translation>
    </message>
    <message>
        <source>%1×%2 ピクセルは上限の %3 ピクセルを超えます</source>
        <translation>Its %1×%2 pixels are more than the limit of %3</translation>
    </message>
    <message>
        <source>%1 秒で打ち切りました</source>
        <translation>Given up after %1 seconds</translation>
    </message>
    <message>
        <source>%2 バイト以下になる %1 の画質がありません</source>
        <translation>No quality gives a %1 file of at most %2 bytes</translation>
    </message>
</context>
<context>
    <name>TCompareView</name>
    <message>
        <source>すべてのﾌｧｲﾙ (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>%1 は %2×%3 で、元の画像 (%4×%5) と大きさが違うので比べられません</source>
        <translation>%1 is %2×%3, not the size of the original (%4×%5), so the two cannot be compared</translation>
    </message>
    <message>
        <source>Butteraugli の距離マップはまだありません</source>
        <translation>no Butteraugli distance map yet</translation>
    </message>
    <message>
        <source>差分マップを計算中…</source>
        <translation>making the difference map…</translation>
    </message>
    <message>
        <source>差分マップを作れません: %1</source>
        <translation>the difference map cannot be made: %1</translation>
    </message>
    <message>
        <source>x %1 y %2</source>
        <translation>x %1 y %2</translation>
    </message>
    <message>
        <source>元の画像 %1</source>
        <translation>original %1</translation>
    </message>
    <message>
        <source>JPEG %1</source>
        <translation>JPEG %1</translation>
    </message>
    <message>
        <source>ファイル %1</source>
        <translation>file %1</translation>
    </message>
    <message>
        <source>差 %1</source>
        <translation>difference %1</translation>
    </message>
    <message>
        <source>%1 以上</source>
        <translation>%1 and above</translation>
    </message>
    <message>
        <source>誤差マップ: R・G・B の差の絶対値の最大を %1 倍した明るさ</source>
        <translation>Error map: the largest absolute difference of R, G and B, times %1, as brightness</translation>
    </message>
    <message>
        <source>1 未満 見えない</source>
        <translation>below 1: not visible</translation>
    </message>
    <message>
        <source>1〜2 気付く</source>
        <translation>1 to 2: noticeable</translation>
    </message>
    <message>
        <source>2 超 はっきり見える</source>
        <translation>above 2: clearly visible</translation>
    </message>
    <message>
        <source>Butteraugli の距離: 1 未満は見て分からず、1 から 2 は気付くことがあり、2 を超えるとはっきり見えます</source>
        <translation>Butteraugli distance: below 1 the eye sees no difference, from 1 to 2 it may notice one, above 2 it is clearly visible</translation>
    </message>
    <message>
        <source>左右に並べる(&amp;N)</source>
        <translation>&amp;Side by side</translation>
    </message>
    <message>
        <source>分割表示(&amp;S)</source>
        <translation>S&amp;plit view</translation>
    </message>
    <message>
        <source>差分マップ(&amp;D)</source>
        <translation>&amp;Difference map</translation>
    </message>
    <message>
        <source>右の画面を境界線で分け、左に元の画像、右に JPEG を表示します</source>
        <translation>Divides the right pane: the original left of the divider, the JPEG right of it</translation>
    </message>
    <message>
        <source>差分マップの種類(&amp;M)</source>
        <translation>Difference &amp;map kind</translation>
    </message>
    <message>
        <source>誤差 ×1(&amp;1)</source>
        <translation>Error ×&amp;1</translation>
    </message>
    <message>
        <source>誤差 ×4(&amp;4)</source>
        <translation>Error ×&amp;4</translation>
    </message>
    <message>
        <source>誤差 ×16(&amp;6)</source>
        <translation>Error ×1&amp;6</translation>
    </message>
    <message>
        <source>Butteraugli 距離(&amp;B)</source>
        <translation>&amp;Butteraugli distance</translation>
    </message>
    <message>
        <source>押している間 元の画像	Space</source>
        <translation>Original while held	Space</translation>
    </message>
    <message>
        <source>元の画像と切り替え(&amp;F)</source>
        <translation>&amp;Flip to the original</translation>
    </message>
    <message>
        <source>自動で切り替え(&amp;A)</source>
        <translation>&amp;Automatic flicker</translation>
    </message>
    <message>
        <source>A か Esc で止まります</source>
        <translation>A or Esc stops it</translation>
    </message>
    <message>
        <source>切り替えの間隔(&amp;I)</source>
        <translation>Flicker &amp;interval</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>全体表示(&amp;W)</source>
        <translation>&amp;Whole picture</translation>
    </message>
    <message>
        <source>画像全体を表示します。クリックした所を元の倍率で表示します</source>
        <translation>Shows the whole picture; a click shows that spot at the zoom before</translation>
    </message>
    <message>
        <source>右にファイルを開く(&amp;R)...</source>
        <translation>Open a file on the &amp;right...</translation>
    </message>
    <message>
        <source>ほかのプログラムで作った同じ大きさの JPEG を右に表示して比べます</source>
        <translation>Shows a JPEG of the same size made by another program on the right, to compare it</translation>
    </message>
    <message>
        <source>EXIF の向きに従う(&amp;E)</source>
        <translation>Follow the &amp;EXIF orientation</translation>
    </message>
    <message>
        <source>EXIF で回転や反転を指定された画像を、ほかのビューアーと同じ向きで表示します</source>
        <translation>Shows a picture whose EXIF says to turn or mirror it the way other viewers show it</translation>
    </message>
    <message>
        <source>保存する JPEG は元の向きのままで、EXIF の向きも残ります</source>
        <translation>The JPEG is saved in the stored orientation and keeps its EXIF orientation</translation>
    </message>
    <message>
        <source>保存された向きで表示（EXIF の向きは無視）</source>
        <translation>Shown as stored (EXIF orientation ignored)</translation>
    </message>
    <message>
        <source>EXIF の向きで左右反転</source>
        <translation>Mirrored left to right (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで 180° 回転</source>
        <translation>Turned 180° (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで上下反転</source>
        <translation>Mirrored top to bottom (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで左右反転し反時計回りに 90° 回転</source>
        <translation>Mirrored, turned 90° counterclockwise (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで時計回りに 90° 回転</source>
        <translation>Turned 90° clockwise (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで左右反転し時計回りに 90° 回転</source>
        <translation>Mirrored, turned 90° clockwise (EXIF)</translation>
    </message>
    <message>
        <source>EXIF の向きで反時計回りに 90° 回転</source>
        <translation>Turned 90° counterclockwise (EXIF)</translation>
    </message>
    <message>
        <source>元の画像</source>
        <translation>original</translation>
    </message>
    <message>
        <source>左は元の画像、右は %1</source>
        <translation>original left, %1 right</translation>
    </message>
    <message>
        <source>Butteraugli 距離マップ</source>
        <translation>Butteraugli distance map</translation>
    </message>
    <message>
        <source>誤差マップ ×%1</source>
        <translation>error map ×%1</translation>
    </message>
    <message>
        <source>右: %1</source>
        <translation>Right: %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source> [自動切り替え %1 秒]</source>
        <translation> [automatic flicker %1 s]</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>Butteraugli を計算中…</source>
        <translation>computing Butteraugli…</translation>
    </message>
    <message>
        <source>Butteraugli は大きな画像では判定メニューから計算します</source>
        <translation>for a large picture, compute Butteraugli from the Judge menu</translation>
    </message>
    <message>
        <source>Butteraugli を計算できません: %1</source>
        <translation>Butteraugli cannot be computed: %1</translation>
    </message>
    <message>
        <source>スコアの計算がオフです（判定メニュー）</source>
        <translation>scores are off (Judge menu)</translation>
    </message>
    <message>
        <source>画質 %1 の全体を符号化中: マップは画質 %2 のもの</source>
        <translation>map of quality %2 until %1 is encoded</translation>
    </message>
    <message>
        <source>%1（表示 %2 %3 %4）</source>
        <translation>%1 (shown %2 %3 %4)</translation>
    </message>
    <message>
        <source>カラープロファイルが壊れています: sRGB として表示</source>
        <translation>color profile damaged: shown as sRGB</translation>
    </message>
    <message>
        <source>カラープロファイルを使えません: sRGB として表示</source>
        <translation>color profile unusable: shown as sRGB</translation>
    </message>
    <message>
        <source>カラープロファイルが 64 MB を超えています: sRGB として表示</source>
        <translation>color profile larger than 64 MB: shown as sRGB</translation>
    </message>
    <message>
        <source>カラープロファイルを使えません（Lab、XYZ、名前付き色かリンク）: sRGB として表示</source>
        <translation>color profile unusable (Lab, XYZ, named colors or a link): shown as sRGB</translation>
    </message>
    <message>
        <source>カラープロファイルの JPEG の分割部分が欠けているか重複しています: sRGB として表示</source>
        <translation>color profile's JPEG parts missing or given twice: shown as sRGB</translation>
    </message>
    <message>
        <source>PNG の iCCP チャンクを読めません（圧縮）: sRGB として表示</source>
        <translation>PNG iCCP chunk unreadable (its compression): shown as sRGB</translation>
    </message>
    <message>
        <source>カラープロファイルが画像の種類に合いません: sRGB として表示</source>
        <translation>color profile for another kind of picture: shown as sRGB</translation>
    </message>
    <message>
        <source>HDR（PQ、HLG）には対応していません: sRGB として表示</source>
        <translation>HDR (PQ, HLG) not supported: shown as sRGB</translation>
    </message>
    <message>
        <source>色空間の番号に対応していません: sRGB として表示</source>
        <translation>color code points not supported: shown as sRGB</translation>
    </message>
    <message>
        <source>PNG の gAMA、cHRM か cICP チャンクが正しくありません: sRGB として表示</source>
        <translation>PNG gAMA, cHRM or cICP chunk invalid: shown as sRGB</translation>
    </message>
    <message>
        <source>色空間: %1</source>
        <translation>color space: %1</translation>
    </message>
    <message>
        <source>ガンマ %1、独自の原色</source>
        <translation>gamma %1, own primaries</translation>
    </message>
    <message>
        <source>ガンマ %1</source>
        <translation>gamma %1</translation>
    </message>
</context>
<context>
    <name>TPreviewScores</name>
    <message>
        <source>%1×%1 画素より小さい画像には値がありません</source>
        <translation>no value for pictures smaller than %1×%1 pixels</translation>
    </message>
</context>
<context>
    <name>TCurveTools</name>
    <message>
        <source>%1×%1 画素より小さい画像には SSIMULACRA 2 の値がないので、画質を探せません。</source>
        <translation>SSIMULACRA 2 has no value for pictures smaller than %1×%1 pixels, so no quality can be searched for by it.</translation>
    </message>
    <message>
        <source>作業用のスレッドを開始できません</source>
        <translation>No worker thread could be started</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>スコアの計算が切られているので、スコアでは探せません (判定 → スコアを計算)。</source>
        <translation>Scores are switched off, so no quality can be found by score (Judge → Compute scores).</translation>
    </message>
    <message>
        <source>画像か設定が変わったので探索を中止しました。</source>
        <translation>The picture or the settings changed, so the search was stopped.</translation>
    </message>
    <message>
        <source>画像がありません。</source>
        <translation>There is no picture.</translation>
    </message>
    <message>
        <source>スコアを計算できません: %1</source>
        <translation>Cannot compute the scores: %1</translation>
    </message>
    <message>
        <source>サイズ曲線を計算できません: %1</source>
        <translation>Cannot compute the size curve: %1</translation>
    </message>
    <message>
        <source>完了 (サイズ %1/100、スコア %2/100)</source>
        <translation>Done (sizes %1/100, scores %2/100)</translation>
    </message>
    <message>
        <source>計算中 (サイズ %1/100、スコア %2/100)</source>
        <translation>Computing (sizes %1/100, scores %2/100)</translation>
    </message>
    <message>
        <source>完了 (サイズ %1/100)</source>
        <translation>Done (sizes %1/100)</translation>
    </message>
    <message>
        <source>計算中 (サイズ %1/100)</source>
        <translation>Computing (sizes %1/100)</translation>
    </message>
    <message>
        <source>中止しました。</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>探索できません: %1</source>
        <translation>Cannot search: %1</translation>
    </message>
    <message>
        <source>%1 バイト以下になる画質はありません。</source>
        <translation>No quality gives %1 bytes or less.</translation>
    </message>
    <message>
        <source>SSIMULACRA 2 が %1 以上になる画質はありません。</source>
        <translation>No quality reaches an SSIMULACRA 2 score of %1.</translation>
    </message>
    <message>
        <source>画質 %1: %2 バイト (上限 %3 バイト)</source>
        <translation>Quality %1: %2 bytes (at most %3 bytes)</translation>
    </message>
    <message>
        <source>画質 %1: SSIMULACRA 2 %2 (下限 %3)</source>
        <translation>Quality %1: SSIMULACRA 2 %2 (at least %3)</translation>
    </message>
    <message>
        <source>画像を開くと、画質ごとの JPEG のサイズをここに描きます。</source>
        <translation>Open a picture to see its JPEG size at every quality here.</translation>
    </message>
    <message>
        <source>  %1: %2 (サイズ %3/100、スコア %4/100)</source>
        <translation>  %1: %2 (sizes %3/100, scores %4/100)</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>done</translation>
    </message>
    <message>
        <source>計算中</source>
        <translation>computing</translation>
    </message>
</context>
<context>
    <name>TCurveWindow</name>
    <message>
        <source>サイズ曲線</source>
        <translation>Size curve</translation>
    </message>
    <message>
        <source>JPEG のサイズ</source>
        <translation>JPEG size</translation>
    </message>
    <message>
        <source>SSIMULACRA 2</source>
        <translation>SSIMULACRA 2</translation>
    </message>
    <message>
        <source>画質</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>バイト</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>JPEG のサイズ (%1)</source>
        <translation>JPEG size (%1)</translation>
    </message>
    <message>
        <source>画質 %1</source>
        <translation>Quality %1</translation>
    </message>
    <message>
        <source>画質 %1: %2 バイト、SSIMULACRA 2 %3</source>
        <translation>Quality %1: %2 bytes, SSIMULACRA 2 %3</translation>
    </message>
    <message>
        <source>画質 %1: %2 バイト</source>
        <translation>Quality %1: %2 bytes</translation>
    </message>
    <message>
        <source>両方のエンコーダーで比べる（サイズとスコア）(&amp;B)</source>
        <translation>Compare &amp;both encoders (score against size)</translation>
    </message>
    <message>
        <source>標準とコンパクトのスコアをサイズに対して描きます。同じスコアでのサイズの差がわかります</source>
        <translation>Charts the score of Standard and Compact against the size, so the difference in size at the same score shows</translation>
    </message>
    <message>
        <source>%1の画質 %2: %3 バイト、SSIMULACRA 2 %4</source>
        <translation>%1 at quality %2: %3 bytes, SSIMULACRA 2 %4</translation>
    </message>
    <message>
        <source>。同じスコアで%1は %2 バイト（%3%）</source>
        <translation>. %1 needs %2 bytes for the same score (%3%)</translation>
    </message>
</context>
<context>
    <name>TEncoderChoices</name>
    <message>
        <source>エンコーダーの設定(&amp;E)...</source>
        <translation>&amp;Encoder options...</translation>
    </message>
    <message>
        <source>ICC プロファイル</source>
        <translation>ICC profile</translation>
    </message>
    <message>
        <source>%1 (%2 バイト) は JPEG に収まらないため省きました</source>
        <translation>%1 (%2 bytes) left out: more than a JPEG holds</translation>
    </message>
    <message>
        <source>XMP は XML として読めないため省きました</source>
        <translation>XMP left out: not readable as XML</translation>
    </message>
    <message>
        <source>%1 は壊れているため省きました</source>
        <translation>%1 left out: damaged</translation>
    </message>
    <message>
        <source>%1 は RGB 用でないため省きました</source>
        <translation>%1 left out: not for RGB pictures</translation>
    </message>
    <message>
        <source>。</source>
        <translation>. </translation>
    </message>
    <message>
        <source>エンコーダー: %1</source>
        <translation>Encoder: %1</translation>
    </message>
    <message>
        <source>（色差 %1%2）</source>
        <translation> (chroma %1%2)</translation>
    </message>
</context>
<context>
    <name>TEncoderDialog</name>
    <message>
        <source>エンコーダーの設定</source>
        <translation>Encoder options</translation>
    </message>
    <message>
        <source>4:2:0（標準）</source>
        <translation>4:2:0 (standard)</translation>
    </message>
    <message>
        <source>4:2:2</source>
        <translation>4:2:2</translation>
    </message>
    <message>
        <source>4:4:4（間引きなし）</source>
        <translation>4:4:4 (no subsampling)</translation>
    </message>
    <message>
        <source>プログレッシブ(&amp;P)</source>
        <translation>&amp;Progressive</translation>
    </message>
    <message>
        <source>ハフマン表を最適化(&amp;H)</source>
        <translation>Optimized &amp;Huffman tables</translation>
    </message>
    <message>
        <source>メタデータ (EXIF・ICC・XMP) を引き継ぐ(&amp;M)</source>
        <translation>Copy &amp;metadata (EXIF, ICC, XMP)</translation>
    </message>
    <message>
        <source>切っていても、画像の向きと sRGB 以外の ICC プロファイルは引き継ぎます</source>
        <translation>Even when off, the orientation and an ICC profile other than sRGB are copied</translation>
    </message>
    <message>
        <source>保存された色のまま（標準）</source>
        <translation>Color as stored (standard)</translation>
    </message>
    <message>
        <source>白</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黒</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>指定した色</source>
        <translation>Chosen color</translation>
    </message>
    <message>
        <source>色を選ぶ(&amp;L)...</source>
        <translation>Choose co&amp;lor...</translation>
    </message>
    <message>
        <source>色差の間引き(&amp;C)</source>
        <translation>&amp;Chroma subsampling</translation>
    </message>
    <message>
        <source>透明な部分の背景(&amp;B)</source>
        <translation>&amp;Background of transparent parts</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>背景の色</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>プログレッシブでは常に最適化されます</source>
        <translation>Progressive JPEGs always have optimized tables</translation>
    </message>
    <message>
        <source>コンパクトは同じ見た目をより少ないバイト数で書きます（どのデコーダーでも読める JPEG です）</source>
        <translation>Compact writes the same look in fewer bytes (a JPEG every decoder reads)</translation>
    </message>
    <message>
        <source>色差の画質を輝度の画質からいくつ上下させるか（0 で同じ、1〜100 に収めます）</source>
        <translation>How far the chroma quality lies above or below the luma quality (0: the same; kept within 1 to 100)</translation>
    </message>
    <message>
        <source>コンパクトでは常に最適化されます</source>
        <translation>The compact encoder always optimizes its tables</translation>
    </message>
    <message>
        <source>エンコーダー(&amp;E)</source>
        <translation>&amp;Encoder</translation>
    </message>
    <message>
        <source>色差の画質（輝度との差）(&amp;D)</source>
        <translation>Chroma quality &amp;difference from luma</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>コンパクト</source>
        <translation>Compact</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>画質(&amp;Q)</source>
        <translation>&amp;Quality</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>画像(&amp;G)</source>
        <translation>Ima&amp;ge</translation>
    </message>
    <message>
        <source>拡大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>縮小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>画質100(&amp;0)</source>
        <translation>Quality 10&amp;0</translation>
    </message>
    <message>
        <source>画質90(&amp;9)</source>
        <translation>Quality &amp;90</translation>
    </message>
    <message>
        <source>画質80(&amp;8)</source>
        <translation>Quality &amp;80</translation>
    </message>
    <message>
        <source>画質70(&amp;7)</source>
        <translation>Quality &amp;70</translation>
    </message>
    <message>
        <source>画質60(&amp;6)</source>
        <translation>Quality &amp;60</translation>
    </message>
    <message>
        <source>画質50(&amp;5)</source>
        <translation>Quality &amp;50</translation>
    </message>
    <message>
        <source>画質40(&amp;4)</source>
        <translation>Quality &amp;40</translation>
    </message>
    <message>
        <source>画質30(&amp;3)</source>
        <translation>Quality &amp;30</translation>
    </message>
    <message>
        <source>画質20(&amp;2)</source>
        <translation>Quality &amp;20</translation>
    </message>
    <message>
        <source>画質10(&amp;1)</source>
        <translation>Quality &amp;10</translation>
    </message>
    <message>
        <source>特殊(&amp;E)</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>クリップボードの画像をJPEG化する</source>
        <translation>Encode the picture on the clipboard as JPEG</translation>
    </message>
    <message>
        <source>読み直す(&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message>
        <source>最新の情報に更新ってやつ</source>
        <translation>Read the file again: the usual refresh</translation>
    </message>
    <message>
        <source>ツールA(&amp;A)</source>
        <translation>Tool &amp;A</translation>
    </message>
    <message>
        <source>ツールB(&amp;B)</source>
        <translation>Tool &amp;B</translation>
    </message>
    <message>
        <source>ツールC(&amp;C)</source>
        <translation>Tool &amp;C</translation>
    </message>
    <message>
        <source>ツールを設定(&amp;T)...</source>
        <translation>&amp;Tool settings...</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>判定(&amp;J)</source>
        <translation>&amp;Judge</translation>
    </message>
    <message>
        <source>%1 の
ファイル形式に対応できません</source>
        <translation>%1:
this file format cannot be read</translation>
    </message>
    <message>
        <source>すべての画像</source>
        <translation>All pictures</translation>
    </message>
    <message>
        <source>すべてのﾌｧｲﾙ (*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf)</source>
        <translation>JPEG, bitmap, icon and metafile (*.jpeg;*.jpg;*.bmp;*.ico;*.emf;*.wmf)</translation>
    </message>
    <message>
        <source>ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)</source>
        <translation>Bitmap (*.bmp)</translation>
    </message>
    <message>
        <source>ｱｲｺﾝ (*.ico)</source>
        <translation>Icon (*.ico)</translation>
    </message>
    <message>
        <source>ｴﾝﾊﾝｽ ﾒﾀﾌｧｲﾙ (*.emf)</source>
        <translation>Enhanced metafile (*.emf)</translation>
    </message>
    <message>
        <source>ﾒﾀﾌｧｲﾙ (*.wmf)</source>
        <translation>Metafile (*.wmf)</translation>
    </message>
    <message>
        <source>拡大表示(&amp;Z)  NUM+</source>
        <translation>&amp;Zoom in  NUM+</translation>
    </message>
    <message>
        <source>縮小表示(&amp;X)  NUM-</source>
        <translation>Zoom &amp;out  NUM-</translation>
    </message>
    <message>
        <source>計算できませんでした: %1</source>
        <translation>Could not be computed: %1</translation>
    </message>
    <message>
        <source>未計算（判定メニューから計算）</source>
        <translation>not computed (Judge menu)</translation>
    </message>
    <message>
        <source>bpp は JPEG の大きさを画素数で割った 1 画素あたりのビット数で、小さいほどファイルが小さくなります。</source>
        <translation>bpp is the JPEG&apos;s size in bits divided by its number of pixels: the lower, the smaller the file.</translation>
    </message>
    <message>
        <source>読み込んだファイル自体が JPEG なので、左の画像はすでに圧縮で劣化しており、スコアはそれを元にした比較です。</source>
        <translation>The opened file is itself a JPEG, so the picture on the left already carries compression loss and the scores compare against it.</translation>
    </message>
    <message>
        <source>スコアを計算(&amp;S)</source>
        <translation>Compute &amp;scores</translation>
    </message>
    <message>
        <source>Butteraugli を計算(&amp;B)（時間がかかることがあります）</source>
        <translation>Compute &amp;Butteraugli (may take long)</translation>
    </message>
    <message>
        <source>Butteraugli を自動で計算する大きさ(&amp;A)...</source>
        <translation>&amp;Automatic Butteraugli up to...</translation>
    </message>
    <message>
        <source>Butteraugli を自動で計算する大きさ</source>
        <translation>Automatic Butteraugli</translation>
    </message>
    <message>
        <source>この画素数（メガピクセル）までの画像では Butteraugli を自動で計算します:</source>
        <translation>Compute Butteraugli by itself for pictures of up to this many megapixels:</translation>
    </message>
    <message>
        <source>計算中 %1%（ここまでの最大 %2）</source>
        <translation>computing %1% (largest so far %2)</translation>
    </message>
    <message>
        <source>SSIMULACRA 2 は人の目に見える違いを測る点数で、高いほど元の画像に近く、90 を超えれば見た目では区別できず、70 前後なら高画質です。</source>
        <translation>SSIMULACRA 2 scores the difference the eye sees: the higher, the closer to the original; above 90 is visually lossless, about 70 is high quality.</translation>
    </message>
    <message>
        <source>計算中 %1%</source>
        <translation>computing %1%</translation>
    </message>
    <message>
        <source>Butteraugli は人の目に見える違いの大きさ（最も目立つ所の値と、画像全体の 3 ノルム）で、小さいほど良く、1.0 未満なら見た目では区別できません。</source>
        <translation>Butteraugli measures how far apart the eye sees the pictures (at the most visible spot, and the 3-norm over the whole picture): the lower, the better; below 1.0 is visually lossless.</translation>
    </message>
    <message>
        <source>計算中…</source>
        <translation>computing…</translation>
    </message>
    <message>
        <source>%1（3 ノルム %2）</source>
        <translation>%1 (3-norm %2)</translation>
    </message>
    <message>
        <source>PSNR は R・G・B のすべての値の誤差から求めた信号対雑音比（dB）で、高いほど元の画像に近く、同一の画像では無限大（∞）です。</source>
        <translation>PSNR is the signal-to-noise ratio in dB of the errors of all R, G and B samples: the higher, the closer to the original; identical pictures give infinity (∞).</translation>
    </message>
    <message>
        <source>∞（同一）</source>
        <translation>∞ (identical)</translation>
    </message>
    <message>
        <source>推定画質 %1</source>
        <translation>estimated quality %1</translation>
    </message>
    <message>
        <source>画質不明</source>
        <translation>quality unknown</translation>
    </message>
    <message>
        <source>元画像は JPEG（%1）: 圧縮済みの画像との比較です</source>
        <translation>The original is a JPEG (%1): the scores compare against a compressed picture</translation>
    </message>
    <message>
        <source>元画像は JPEG（%1）</source>
        <translation>The original is a JPEG (%1)</translation>
    </message>
    <message>
        <source>データが途中で終わっています</source>
        <translation>its data ends early</translation>
    </message>
    <message>
        <source>データが壊れています</source>
        <translation>its data is corrupt</translation>
    </message>
    <message>
        <source>元画像は壊れた JPEG（%1）: 壊れた画像との比較です</source>
        <translation>The original is a damaged JPEG (%1): the scores compare against a damaged picture</translation>
    </message>
    <message>
        <source>元画像は壊れた JPEG（%1）</source>
        <translation>The original is a damaged JPEG (%1)</translation>
    </message>
    <message>
        <source>サイズ曲線(&amp;C)...</source>
        <translation>Size &amp;curve...</translation>
    </message>
    <message>
        <source>画質を探す(&amp;Q)...</source>
        <translation>Find a &amp;quality...</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>lumesa について(&amp;A)...</source>
        <translation>&amp;About lumesa...</translation>
    </message>
    <message>
        <source>（画質 %1 のもの）</source>
        <translation> (of quality %1)</translation>
    </message>
    <message>
        <source>フォルダーに適用(&amp;A)...</source>
        <translation>&amp;Apply to a folder...</translation>
    </message>
    <message>
        <source>フォルダーへの適用が終わっていません。中止して閉じますか?</source>
        <translation>The batch is still running. Cancel it and close?</translation>
    </message>
</context>
<context>
    <name>TPluginProgress</name>
    <message>
        <source>%1 を読み込んでいます…</source>
        <translation>Reading %1…</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TQualitySearchDialog</name>
    <message>
        <source>画質を探す</source>
        <translation>Find a quality</translation>
    </message>
    <message>
        <source>この大きさに収まる最も高い画質(&amp;B)</source>
        <translation>The highest quality within this many &amp;bytes</translation>
    </message>
    <message>
        <source>バイト数。k (1000)、M (1000000)、Ki (1024)、Mi (1048576) を付けられ、小数も書けます (例: 250k、1.5M)。</source>
        <translation>Bytes. A k (1000), M (1000000), Ki (1024) or Mi (1048576) may follow, and a decimal point is allowed (for example 250k, 1.5M).</translation>
    </message>
    <message>
        <source>「%1」は大きさとして読めません。250k、1.5M、2Mi、4096 のように書いてください。</source>
        <translation>“%1” is not a size. Write it like 250k, 1.5M, 2Mi or 4096.</translation>
    </message>
    <message>
        <source>SSIMULACRA 2 がこの値に届く最も低い画質(&amp;S)</source>
        <translation>The lowest quality reaching this &amp;SSIMULACRA 2 score</translation>
    </message>
    <message>
        <source>探す(&amp;F)</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>中止(&amp;A)</source>
        <translation>&amp;Abort</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>探しています…</source>
        <translation>Searching…</translation>
    </message>
</context>
<context>
    <name>TScoreRunner</name>
    <message>
        <source>作業用のスレッドを開始できません</source>
        <translation>No worker thread could be started</translation>
    </message>
</context>
<context>
    <name>TSpiSandbox</name>
    <message>
        <source>%1 を読むためのプラグイン補助プログラム %2 を起動できません (%3)</source>
        <translation>Cannot start the plug-in helper %2 to read %1 (%3)</translation>
    </message>
    <message>
        <source>%1 を読むプラグインが異常終了しました</source>
        <translation>The plug-in reading %1 crashed</translation>
    </message>
    <message>
        <source>%1 を読むプラグインが %2 秒たっても終わらないため中止しました</source>
        <translation>The plug-in reading %1 was stopped: it had not finished after %2 seconds</translation>
    </message>
    <message>
        <source>%1 を読むプラグインが禁止された操作を試みたため中止しました</source>
        <translation>The plug-in reading %1 was stopped: it tried something forbidden</translation>
    </message>
    <message>
        <source>%1 を読むプラグインが禁止された操作 (%2) を試みたため中止しました</source>
        <translation>The plug-in reading %1 was stopped: it tried something forbidden (%2)</translation>
    </message>
    <message>
        <source>%1 を読むプラグインの補助プログラムが不正な答えを返しました</source>
        <translation>The plug-in helper gave a broken answer while reading %1</translation>
    </message>
</context>
<context>
    <name>TToolDlg</name>
    <message>
        <source>ツールA</source>
        <translation>Tool A</translation>
    </message>
    <message>
        <source>ツールB</source>
        <translation>Tool B</translation>
    </message>
    <message>
        <source>ツールC</source>
        <translation>Tool C</translation>
    </message>
    <message>
        <source>ツール&amp;A</source>
        <translation>Tool &amp;A</translation>
    </message>
    <message>
        <source>ツール&amp;B</source>
        <translation>Tool &amp;B</translation>
    </message>
    <message>
        <source>ツール&amp;C</source>
        <translation>Tool &amp;C</translation>
    </message>
    <message>
        <source>ツールの設定</source>
        <translation>Tool settings</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>プログラム</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>すべて</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>ツールの名前(&amp;N)</source>
        <translation>&amp;Name of the tool</translation>
    </message>
    <message>
        <source>ツールのプログラム(&amp;P)</source>
        <translation>&amp;Program of the tool</translation>
    </message>
    <message>
        <source>参照(&amp;B)</source>
        <translation>&amp;Browse</translation>
    </message>
    <message>
        <source>そんなアホな…</source>
        <translation>That cannot happen…</translation>
    </message>
</context>
<context>
    <name>TViewportPreview</name>
    <message>
        <source>画質 %1: 全体を符号化中… %2%</source>
        <translation>Encoding quality %1… %2%</translation>
    </message>
</context>
</TS>
