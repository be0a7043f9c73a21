#include "tarn/cli/commands.hpp"

#include "tarn/core/version.hpp"

namespace tarn::cli {

const std::string_view kUsageText =
    "tarn — Tarnwick\n"
    "\n"
    "用法：\n"
    "  tarn estimate <檔案...> [--cam <秒>] [--machine <設定檔|構型範本>] [--html <輸出檔>]\n"
    "                          [--xlsx <輸出檔>] [--controller fanuc|siemens|heidenhain]\n"
    "                      工時預估。可給多個檔案：被別的檔案呼叫的（M98、CALL、\n"
    "                      CALL PGM…）是子程式檔；沒被呼叫的各是一支主程式 ——\n"
    "                      但有一支含程式結束時，沒被呼叫又不含結束的也算子程式檔。\n"
    "                      只有一支主程式時串接成一支分析；不只一支時各為一道工序，\n"
    "                      各自連同它呼叫到的子程式檔分析後加總。\n"
    "                      程式結束是 M02／M30，HEIDENHAIN 的 END PGM 也算\n"
    "                      --cam 提供既有估值以顯示逐項差異\n"
    "                      --machine 可給 .toml 設定檔，或內建構型範本的識別碼\n"
    "                      不指定時用預設範本（一般立式 BT40 級）\n"
    "                      --controller 決定 NC 程式怎麼被讀，與構型無關\n"
    "                      不給時用設定檔裡的那一格，設定檔沒寫就是 fanuc\n"
    "                      --html 另存一份可列印、可附工單的 HTML 報告\n"
    "                             （列印或「另存 PDF」就是那份 PDF）\n"
    "                      --xlsx 另存一份 Excel 活頁簿，數字是數字、一節一張表\n"
    "                      [--company <名>] [--customer <名>] [--job <號>]\n"
    "                      [--author <名>] [--date <日期>] [--note <字>]\n"
    "                      [--hide <章節,章節>]\n"
    "                      封面欄位與章節開關，HTML 與 Excel 兩份都吃。\n"
    "                      可關的章節：per-tool, limits, scale, travel,\n"
    "                      semantic, diagnostics\n"
    "                      **校正等級、機台來源、免責、引擎版本沒有開關**\n"
    "  tarn batch <資料夾|檔案...> [--machine <設定檔|構型範本>]\n"
    "             [--csv <輸出.csv>] [--html-dir <目錄>] [--ext nc,prg]\n"
    "                      批次分析。遞迴掃描資料夾，每個檔案各自是一支程式\n"
    "                      一支壞掉不中斷整批；CSV 帶 BOM，Excel 讀中文檔名不亂碼\n"
    "  tarn watch <資料夾> [--machine ...] [--csv <檔>] [--html-dir <目錄>]\n"
    "             [--interval <秒>] [--ext nc,prg]\n"
    "                      監看資料夾，後處理輸出新程式就自動分析\n"
    "                      檔案要連續兩次掃描都沒變才分析 —— 否則會分析到半份程式\n"
    "  tarn lex|parse|expand <檔案> [--dialect fanuc|siemens|heidenhain]\n"
    "                      逐階段 dump。**方言決定詞法規則** —— 用錯的那一個\n"
    "                      讀出來的東西會看起來很正常（西門子的 `(` 不是註解）\n"
    "  tarn machines       列出內建的構型範本\n"
    "  tarn codes [--lang zh|en|ja] [--controller fanuc|siemens|heidenhain] [--tsv] [--matrix]\n"
    "                      認得的 G／M 碼與具名指令，以及每一個算不算得出來\n"
    "                      清單由方言表產生，不是手寫的 —— 網站那一頁用的是同一份\n"
    "                      --tsv 給機器讀（種類／碼／分組／說明／程度／附註）\n"
    "  tarn machine <設定檔>  檢查機台設定檔並印出摘要\n"
    "  tarn calibrate --in <設定檔> --out <設定檔>\n"
    "                 [--p2a <秒> [--p2a-runs <次數>] --p2b <秒> [--p2b-changes <次數>]]\n"
    "                 [--p3a <秒> --p3b <秒> [--p3-repeats <L>]]\n"
    "                 [--p9a <秒> --p9b <秒> [--p9-repeats <L>]]\n"
    "                      把計時探測的讀數換成機台參數。至少要給一組。\n"
    "                      P2（probes/P2-noncut.nc）：換刀時間、程式起訖\n"
    "                      P3（probes/P3-blocktime.nc）：段處理時間\n"
    "                      P9（probes/P9-spindle.nc）：主軸升速 ——\n"
    "                      差值接近 0 就是「這台機台不等主軸」，那是答案不是失敗\n"
    "                      讀數是**控制器的循環時間**，不是碼錶 —— 碼錶的誤差有偏，\n"
    "                      而這裡靠兩趟相減，差值可能只有幾秒\n"
    "  tarn fit-rapid --in <設定檔> --out <設定檔> --probe <P4-rapid.nc>\n"
    "                 --travel <mm> --times <十個秒數，逗號分隔>\n"
    "                      解 P4 的十支距離掃描，得出快速移動的速度、加速度、\n"
    "                      到位穩定時間與 jerk。順序是\n"
    "                      G61 的五支（長到短）再 G64 的五支\n"
    "  tarn fit-cut   --in <設定檔> --out <設定檔> --probe <P5-accel.nc>\n"
    "                 --travel <mm> --times <十二個秒數，逗號分隔>\n"
    "                      解 P5 的十二支距離掃描，得出切削加速度、轉角判準與\n"
    "                      到位穩定時間。順序是\n"
    "                      G61 的六支（長到短）再 G64 的六支\n"
    "                      **先跑 P3** —— 段處理時間要從那裡來，這一組量不到\n"
    "                      這一支不解 jerk（切削側量不到，見 probes/README.md）\n"
    "  tarn fit-arc   --in <設定檔> --out <設定檔> --probe <P7-arc.nc>\n"
    "                 --travel <mm> --times <六個秒數，逗號分隔>\n"
    "                      解 P7 的六支半徑掃描，得出圓弧的加速度上限與進給下限。\n"
    "                      半徑由大到小\n"
    "                      下限常常量不到（它只在很小的半徑才作用）——\n"
    "                      量不到時那一格保持原值，並在報告上說出來\n"
    "  tarn probe <輸出檔> [--machine <設定檔|構型範本>]\n"
    "                      判讀 P1 語意探測程式的輸出，印出它會改動哪些欄位\n"
    "                      **不寫檔** —— 只告訴你這份輸出推出什麼\n"
    "  tarn lex <檔案>     詞法分析並印出詞元流\n"
    "  tarn parse <檔案>   語法分析並印出 block AST\n"
    "  tarn expand <檔案>  巨集展開並印出展開後的 block\n"
    "  tarn --version\n"
    "\n"
    "三個 dump 子命令的輸出可作為黃金測試的候選期望值（需人工審核）。\n"
    ;

ExitStatus usage_error(Streams io) {
    print_err(io, kUsageText);
    print_err(io, "\n");
    return kStatusUsage;
}

ExitStatus print_version(Args, Streams io) {
    std::string line = "tarn ";
    line += kVersion;
    line += '\n';
    print_out(io, line);
    return kStatusOk;
}

}  // namespace tarn::cli
