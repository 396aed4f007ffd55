// SPDX-License-Identifier: MIT
// The built-in texts of the uninstaller, one set a language (see default_texts.h). Each set says
// what the product's own texts usually say, with the names the Windows of that language gives
// its buttons (OK, Cancel) and its terms (write-protected, system file), so that the confirmation
// names the very buttons the box shows. Button labels carry "&" before an access key that no
// other label of the prompt uses; the two prompt texts hold the one "%s" the path goes into.
#include "tools/tidalix/default_texts.h"

namespace tidalix {

// Hands out the one table that the other functions here read. It is built on the first call and
// const from then on, so references and pointers into it stay good while the program runs. The
// position of a string in a set is its slot: 0 caption, 1 confirmation, 2 completion, 3 to 6 the
// buttons, 7 out of memory, 8 damaged uninstall information, 9 and 10 the two prompts. Slot 8
// holds a "%s" as well.
const std::vector<TextLanguage>& TextLanguages() {
  // Mind the commas when editing a set. Neighbouring literals join into one string, so a lost
  // comma merges two texts and moves every later one down a slot. A set with fewer than eleven
  // strings still compiles, but its last pointers are null, and DefaultText would build a
  // std::string from null. The order of the sets is the order in which TextLanguageList and
  // TextLanguageCodes give the codes.
  static const std::vector<TextLanguage> languages = {
      {"en",
       1252,
       {"{product} Uninstall",
        "This removes {product} and all of its parts from your computer.\nPress OK to go on, or Cancel to keep it.",
        "{product} has been removed from your computer.", "&Yes", "Yes to &all", "&No", "N&o to all", "Out of memory!",
        "The uninstall information in %s is damaged; the program could not be removed.",
        "The following file is write-protected:\n%s\nDo you want to delete it?",
        "The following system file is no longer used by any program:\n%s\nDo you want to delete it?"}},
      {"de",
       1252,
       {"Deinstallation von {product}",
        "{product} wird mit allen Komponenten von Ihrem Computer entfernt.\nKlicken Sie auf OK, um fortzufahren, "
        "oder auf Abbrechen, um das Programm zu behalten.",
        "{product} wurde von Ihrem Computer entfernt.", "&Ja", "Ja, &alle", "&Nein", "Nein, &keine",
        "Nicht genügend Arbeitsspeicher!",
        "Die Deinstallationsinformationen in %s sind beschädigt; das Programm konnte nicht entfernt werden.",
        "Die folgende Datei ist schreibgeschützt:\n%s\nMöchten Sie sie löschen?",
        "Die folgende Systemdatei wird von keinem Programm mehr verwendet:\n%s\nMöchten Sie sie löschen?"}},
      {"fr",
       1252,
       {"Désinstallation de {product}",
        "{product} et tous ses composants vont être supprimés de votre ordinateur.\nCliquez sur OK pour continuer, "
        "ou sur Annuler pour le conserver.",
        "{product} a été supprimé de votre ordinateur.", "&Oui", "Oui pour &tout", "&Non", "Non pour to&ut",
        "Mémoire insuffisante !",
        "Les informations de désinstallation de %s sont endommagées ; le programme n'a pas pu être supprimé.",
        "Le fichier suivant est protégé en écriture :\n%s\nVoulez-vous le supprimer ?",
        "Le fichier système suivant n'est plus utilisé par aucun programme :\n%s\nVoulez-vous le supprimer ?"}},
      {"es",
       1252,
       {"Desinstalación de {product}",
        "Se quitará {product} con todos sus componentes del equipo.\nHaga clic en Aceptar para continuar, o en "
        "Cancelar para conservarlo.",
        "{product} se ha quitado del equipo.", "&Sí", "Sí a &todo", "&No", "N&o a todo", "¡Memoria insuficiente!",
        "La información de desinstalación de %s está dañada; no se pudo quitar el programa.",
        "El siguiente archivo está protegido contra escritura:\n%s\n¿Desea eliminarlo?",
        "El siguiente archivo de sistema ya no lo usa ningún programa:\n%s\n¿Desea eliminarlo?"}},
      {"tr",
       1254,
       {"{product} Kaldırma",
        "{product} ve tüm bileşenleri bilgisayarınızdan kaldırılacak.\nDevam etmek için Tamam'a, programı "
        "saklamak için İptal'e tıklayın.",
        "{product} bilgisayarınızdan kaldırıldı.", "&Evet", "Tümüne e&vet", "&Hayır", "Tümüne ha&yır",
        "Yetersiz bellek!", "%s içindeki kaldırma bilgisi bozuk; program kaldırılamadı.",
        "Aşağıdaki dosya yazmaya karşı korumalı:\n%s\nSilmek istiyor musunuz?",
        "Aşağıdaki sistem dosyası artık hiçbir program tarafından kullanılmıyor:\n%s\nSilmek istiyor musunuz?"}},
      {"ja",
       932,
       {"{product} のアンインストール",
        "{product} とそのすべてのコンポーネントをコンピュータから削除します。\n続行するには [OK] を、"
        "削除しない場合は [キャンセル] をクリックしてください。",
        "{product} はコンピュータから削除されました。", "はい(&Y)", "すべてはい(&A)", "いいえ(&N)", "すべていいえ(&O)",
        "メモリが不足しています。", "%s のアンインストール情報が壊れています。プログラムを削除できませんでした。",
        "次のファイルは書き込み禁止です:\n%s\nこのファイルを削除しますか?",
        "次のシステム ファイルは、どのプログラムでも使用されていません:\n%s\nこのファイルを削除しますか?"}},
      {"ru",
       1251,
       {"Удаление {product}",
        "Программа {product} и все её компоненты будут удалены с компьютера.\nНажмите «ОК», чтобы продолжить, "
        "или «Отмена», чтобы сохранить программу.",
        "Программа {product} удалена с компьютера.", "&Да", "Да для &всех", "&Нет", "Нет для в&сех",
        "Недостаточно памяти!", "Сведения для удаления в файле %s повреждены; программу удалить не удалось.",
        "Следующий файл защищён от записи:\n%s\nУдалить его?",
        "Следующий системный файл больше не используется ни одной программой:\n%s\nУдалить его?"}},
      {"pl",
       1250,
       {"Dezinstalacja programu {product}",
        "Program {product} i wszystkie jego składniki zostaną usunięte z komputera.\nKliknij przycisk OK, aby "
        "kontynuować, lub Anuluj, aby zachować program.",
        "Program {product} został usunięty z komputera.", "&Tak", "Tak dla &wszystkich", "&Nie", "Nie dla w&szystkich",
        "Za mało pamięci!", "Informacje dezinstalacyjne w pliku %s są uszkodzone; nie można usunąć programu.",
        "Następujący plik jest chroniony przed zapisem:\n%s\nCzy chcesz go usunąć?",
        "Następujący plik systemowy nie jest już używany przez żaden program:\n%s\nCzy chcesz go usunąć?"}},
      {"cs",
       1250,
       {"Odinstalace programu {product}",
        "Program {product} bude se všemi součástmi odebrán z počítače.\nChcete-li pokračovat, klikněte na OK; "
        "chcete-li program ponechat, klikněte na Storno.",
        "Program {product} byl odebrán z počítače.", "&Ano", "Ano &všem", "&Ne", "N&e všem", "Nedostatek paměti!",
        "Informace pro odinstalaci v souboru %s jsou poškozené; program nelze odebrat.",
        "Následující soubor je chráněn proti zápisu:\n%s\nChcete jej odstranit?",
        "Následující systémový soubor již nepoužívá žádný program:\n%s\nChcete jej odstranit?"}},
      {"zh",
       936,
       {"卸载 {product}", "将从您的计算机中删除 {product} 及其所有组件。\n单击“确定”继续，或单击“取消”保留该程序。",
        "已从您的计算机中删除 {product}。", "是(&Y)", "全部是(&A)", "否(&N)", "全部否(&O)", "内存不足！",
        "%s 中的卸载信息已损坏，无法删除该程序。", "以下文件受写保护：\n%s\n是否要删除它？",
        "以下系统文件已不再被任何程序使用：\n%s\n是否要删除它？"}},
      {"ko",
       949,
       {"{product} 제거",
        "{product} 및 모든 구성 요소를 컴퓨터에서 제거합니다.\n계속하려면 [확인]을, 프로그램을 유지하려면 "
        "[취소]를 클릭하십시오.",
        "{product}이(가) 컴퓨터에서 제거되었습니다.", "예(&Y)", "모두 예(&A)", "아니요(&N)", "모두 아니요(&O)",
        "메모리가 부족합니다.", "%s의 제거 정보가 손상되어 프로그램을 제거할 수 없습니다.",
        "다음 파일은 쓰기 금지되어 있습니다:\n%s\n이 파일을 삭제하시겠습니까?",
        "다음 시스템 파일은 더 이상 어떤 프로그램에서도 사용되지 않습니다:\n%s\n이 파일을 삭제하시겠습니까?"}},
  };
  return languages;
}

// Compares the whole code, case included: "de" is found, "DE" and "de-AT" are not. The result
// points into the table of TextLanguages(), so the caller must not free it.
const TextLanguage* FindTextLanguage(const std::string& code) {
  // The loop variable has to be a reference: the address of a copy would dangle once the function
  // returns.
  for (const TextLanguage& l : TextLanguages())
    if (code == l.code) return &l;
  // The host build's ComputerLanguage() relies on this null to fall back to "en".
  return nullptr;
}

std::string TextLanguageList() {
  std::string list;
  // The separator is chosen while `list` is still as the last round left it: "en" goes in bare,
  // then ", de". The parentheses matter, since "+" binds tighter than "?:"; without them the first
  // round would add nothing, and the list would stay empty to the end.
  for (const TextLanguage& l : TextLanguages()) list += (list.empty() ? "" : ", ") + std::string(l.code);
  return list;
}

std::vector<std::string> TextLanguageCodes() {
  std::vector<std::string> codes;
  for (const TextLanguage& l : TextLanguages()) codes.push_back(l.code);
  return codes;
}

// Copies the text of `slot` piece by piece into `out`, with `product` in place of each
// "{product}". `slot` must be 0 to 10; it is not checked. In the table only slots 0 to 2 name the
// product, so a "%" in the name does not get into the texts that carry "%s".
std::string DefaultText(const TextLanguage& language, int slot, const std::string& product) {
  static const std::string kProduct = "{product}";
  std::string text = language.texts[slot], out;
  // The name goes in as it stands: a "{product}" inside it is not looked at again.
  for (size_t at = 0;;) {
    size_t found = text.find(kProduct, at);
    // Adds what stands before the placeholder, or the whole rest when there is none left. With
    // "{product} Uninstall" and the name "Foo", the first round adds nothing and then "Foo", and
    // the second starts at 9 and adds " Uninstall". A text that ends in the placeholder leaves
    // `at` equal to its size, for which substr gives an empty string and does not throw.
    out += text.substr(at, found == std::string::npos ? std::string::npos : found - at);
    // Leaves only after the tail has been added; `found` is no position to go on from.
    if (found == std::string::npos) break;
    out += product;
    // `at` counts in `text`, not in `out`, so it moves by the placeholder's length, whatever the
    // name's length is.
    at = found + kProduct.size();
  }
  return out;
}

// Set `m->product` before the call, because the name is written into the texts here and a later
// change of it does not reach them. A second call finds no empty slot and changes nothing.
void FillDefaultTexts(Manifest* m, const TextLanguage& language, std::vector<int>* filled) {
  for (int s = 0; s < 11; ++s) {
    // An empty string is the only sign of a text not given, so a text left empty on purpose is
    // filled too.
    if (!m->texts[s].empty()) continue;
    m->texts[s] = DefaultText(language, s, m->product);
    // Slots are appended in rising order and the vector is not cleared first. A manifest that
    // gives only slot 1 adds 0 and 2 to 10, ten entries.
    if (filled) filled->push_back(s);
  }
}

}  // namespace tidalix
