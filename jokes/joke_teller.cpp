// The joke slots: six jokes that never come twice in a row, and three morals.
#include <array>
#include <string>
#include <vector>

#include "jokes/jokes.h"

namespace tilkicano {
namespace {

const std::array<std::vector<std::string>, 6>& jokes() {
  // clang-format off
  static const std::array<std::vector<std::string>, 6> all = {{
      {"Temelle Dursun soygundadırlar..."_cp,
       "kaçarlarken polis arkalarından bağırır:"_cp,
       "'DUR KAÇMA OROSPU ÇOCUĞU!!"_cp,
       "Temel Dursun'a dönerek:"_cp,
       "'Sen kaç! beni tanıdı!'"_cp},
      {"adamın biri soğuk çay istemiş..."_cp,
       "çaycı çayı getirmiş..."_cp,
       "adam da 'ISIT DA İÇELİM KARDEŞİM!' demiş!"_cp},
      {"2 laz kuş avlamadaymış..."_cp,
       "biri 'niye avlanamıyoz?' diye dert yanmış..."_cp,
       "öbürü: 'BENCE KÖPEĞİ DAHA YUKARI ATMALIYIZ!'"_cp},
      {"30 yaşındaki bir Alman koskoca bir uçağı..."_cp,
       "tek eliyle kaldırmış.."_cp,
       "adam PİLOTMUŞ lan PİLOT!"_cp},
      {"Temel'e sormuşlar: 'bilgisayarın hafızası ne kadar?'"_cp,
       "Temel düşünmüş, düşünmüş..."_cp,
       "'valla hatırlamıyorum!' demiş, unutkan şey!"_cp},
      {"bir grup laz yürüyen merdivenle çıkarken"_cp,
       "elektrikler kesilmiş..."_cp,
       "2 saat süreyle mahsur kalmışlar!!!"_cp},
  }};
  // clang-format on
  return all;
}

const std::array<std::string, 3>& morals() {
  static const std::array<std::string, 3> all = {
      "yani arkadaşlarımızı dikkatli seçmemiz lazım."_cp,
      "yani sakla samanı gelir zamanı."_cp,
      "buradan alınacak ders: Göte giren şemsiye açılmaz.."_cp,
  };
  return all;
}

/// Picks a joke other than the one told last, types it and laughs.
void tellJoke(Stage& stage) {
  stage.persona.pause();
  stage.random.reseed();
  const int previous = static_cast<int>(stage.state.lastJoke);
  int n = stage.random.below(6);
  // Never the joke told last: 0 becomes 1, any other n the remainder of 5 / n.
  if (n == previous) n = (n == 0) ? 1 : 5 % n;
  stage.state.lastJoke = static_cast<float>(n);
  for (const std::string& line : jokes()[static_cast<std::size_t>(n)]) {
    stage.persona.typeLine(line);
  }
  stage.persona.laugh();
}

/// Types one of the three morals.
void tellMoral(Stage& stage) {
  stage.persona.pause();
  const int r = stage.random.below(3) + 1;
  stage.persona.typeLine(morals()[static_cast<std::size_t>(r - 1)]);
}

}  // namespace

void tellFirstJoke(Stage& stage) {
  stage.persona.laugh();
  stage.persona.pause();
  stage.persona.typeLine("bak sana şindi konuyla ilgili bir fıkra..."_cp);
  stage.persona.pause();
  tellJoke(stage);
  tellMoral(stage);
  stage.persona.laugh();
  stage.persona.pause();
}

void tellSecondJoke(Stage& stage) {
  stage.persona.pause();
  stage.persona.typeLine("şimdik sana bi fıkra daha:"_cp);
  tellJoke(stage);
}

}  // namespace tilkicano
