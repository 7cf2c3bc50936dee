<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Orbel</name>
    <message>
        <source>Orbel can&apos;t open &quot;%1&quot;.</source>
        <translation>Orbel は「%1」を開けません。</translation>
    </message>
    <message>
        <source>Orbel can&apos;t save &quot;%1&quot;.</source>
        <translation>Orbel は「%1」を保存できません。</translation>
    </message>
    <message>
        <source>The snapshot cannot be saved to &quot;%1&quot;: %2</source>
        <translation>スナップショットを「%1」に保存できません: %2</translation>
    </message>
    <message>
        <source>segmentation fault</source>
        <translation>セグメンテーション違反</translation>
    </message>
    <message>
        <source>bus error</source>
        <translation>バスエラー</translation>
    </message>
    <message>
        <source>illegal instruction</source>
        <translation>不正な命令</translation>
    </message>
    <message>
        <source>arithmetic fault</source>
        <translation>演算エラー</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>中断されました</translation>
    </message>
    <message>
        <source>it made a system call its confinement forbids</source>
        <translation>隔離で禁じられたシステムコールを行いました</translation>
    </message>
    <message>
        <source>its CPU time ran out</source>
        <translation>CPU 時間を使い切りました</translation>
    </message>
    <message>
        <source>it tried to write a file</source>
        <translation>ファイルに書き込もうとしました</translation>
    </message>
    <message>
        <source>killed</source>
        <translation>強制終了されました</translation>
    </message>
    <message>
        <source>its decoder stopped: %1</source>
        <translation>デコーダーが停止しました: %1</translation>
    </message>
    <message>
        <source>its decoder stopped: exit code %1</source>
        <translation>デコーダーが停止しました: 終了コード %1</translation>
    </message>
    <message>
        <source>its decoder gave a damaged answer</source>
        <translation>デコーダーの応答が壊れています</translation>
    </message>
    <message>
        <source>its decoder ran out of memory (its limit is %1 MiB)</source>
        <translation>デコーダーのメモリーが足りません (上限 %1 MiB)</translation>
    </message>
    <message>
        <source>it is damaged in its header</source>
        <translation>ヘッダーが壊れています</translation>
    </message>
    <message>
        <source>it is damaged in its colour table</source>
        <translation>カラーテーブルが壊れています</translation>
    </message>
    <message>
        <source>it is damaged in its pixel data, from row %1</source>
        <translation>%1 行目からの画素データが壊れています</translation>
    </message>
    <message>
        <source>it is damaged in its pixel data</source>
        <translation>画素データが壊れています</translation>
    </message>
    <message>
        <source>it is damaged</source>
        <translation>ファイルが壊れています</translation>
    </message>
    <message>
        <source>it is damaged: %1</source>
        <translation>ファイルが壊れています: %1</translation>
    </message>
    <message>
        <source>it could not be opened: %1</source>
        <translation>ファイルを開けません: %1</translation>
    </message>
    <message>
        <source>it could not be read: %1</source>
        <translation>ファイルを読み込めません: %1</translation>
    </message>
    <message>
        <source>it could not be read</source>
        <translation>ファイルを読み込めません</translation>
    </message>
    <message>
        <source>it uses what Orbel cannot show: %1</source>
        <translation>Orbel が表示できない形式です: %1</translation>
    </message>
    <message>
        <source>it is too large: %1 MiB, where the limit is %2 MiB</source>
        <translation>大きすぎます: %1 MiB (上限 %2 MiB)</translation>
    </message>
    <message>
        <source>there is not enough memory to decode it</source>
        <translation>デコードするためのメモリーが足りません</translation>
    </message>
    <message>
        <source>its decoder %1 could not be started: %2</source>
        <translation>デコーダー %1 を起動できません: %2</translation>
    </message>
    <message>
        <source>its decoder did not take the file</source>
        <translation>デコーダーがファイルを受け取りませんでした</translation>
    </message>
    <message>
        <source>its decoder took longer than %1 s</source>
        <translation>デコーダーが %1 秒以内に終わりませんでした</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory.</source>
        <translation>メモリが足りません。</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>不明なエラーが発生しました。</translation>
    </message>
    <message>
        <source>Orbel can&apos;t start</source>
        <translation>Orbel を起動できません</translation>
    </message>
</context>
<context>
    <name>TFrmMain</name>
    <message>
        <source>https://mirelo-project.example/orbel/en/</source>
        <comment>the product page in the user&apos;s language</comment>
        <translation>https://mirelo-project.example/orbel/ja/</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Reset Position</source>
        <translation>カメラ位置リセット</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>スナップショット</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>再生/停止</translation>
    </message>
    <message>
        <source>Backword 10s</source>
        <translation>10秒戻し</translation>
    </message>
    <message>
        <source>Forward 30s</source>
        <translation>30秒送り</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Could not initialize the player object.</source>
        <translation>プレーヤーを初期化できませんでした。</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>スナップショットを保存</translation>
    </message>
    <message>
        <source>Little planet</source>
        <translation>リトルプラネット</translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation>魚眼</translation>
    </message>
    <message>
        <source>The view you had</source>
        <translation>元の表示</translation>
    </message>
    <message>
        <source>Auto-rotate on: the view turns after 5 seconds without input</source>
        <translation>自動回転オン: 5 秒間操作がないと表示が回ります</translation>
    </message>
    <message>
        <source>Auto-rotate off</source>
        <translation>自動回転オフ</translation>
    </message>
</context>
<context>
    <name>TTraBtnBase</name>
    <message>
        <source>%1 (%2)</source>
        <comment>a button&apos;s hint and its keys</comment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>TTraMediaStartFMX</name>
    <message>
        <source>An error occurred.</source>
        <translation>エラーが発生しました。</translation>
    </message>
</context>
</TS>
