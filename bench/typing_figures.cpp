#include "bench/typing_figures.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "conversation/conversation.h"
#include "presentation/presentation.h"
#include "terminal/terminal_renderer.h"
#include "testing/fixed_time.h"
#include "testing/memory_terminal.h"

namespace tilkicano::bench {

namespace {

// The longest lines the persona types, as written in the script.
constexpr std::array<std::string_view, 24> kLongestLines = {
    "a... aaa! terbiyesiz! ağzına sıçarım senin pezevenk! göt oğlanı liboş! zurnik!",
    "Yuh! bayağı yaşlısın... yaşlılar muhattabım diildir.. Git estetik yaptır gel...",
    "Kısa boylu olman önemli diil, diyeceğimi sanıyorsan yanılıyorsun pis cüce!",
    "çalış çalış. bigün farkedileceksin ve emeğinin karşılığını alacaksın...",
    "ulan insan en azından askerden yırtmak için öğrenci olur! Ama sen, tıss!",
    "Maaşşallaaah! damızlıkmısın? hangi çiftlikte yetiştin? keh!keh!keh!!.",
    "wah! wah! wah! çok üzüldüm.. ailenin haberi varmı?  ha!haha!!hohoho!!!",
    "tahminimde yükselmem gerekirse 'y', düşmem gerekirse 'd' ile yanıt ver.",
    "bana bak! seni adam yerine koyduk karşımıza aldık,.. tööbe tööbee!",
    "sen normalsin o yüzden dalga geçmiicem... noormaal! noormaal! hehehe!!",
    "Ulan bunak! Klavyeyi nası görüyon? Geber de helvanı yiyelim. hehehe!",
    "ohoooo.. sen malı götürmüşün valla.. ne? hahahahahayyy!  neyse...",
    "Siz de yattığınız yerden para kazanıyonuz be! oohooo o!  neyse...",
    "iyi iyi.. en iyisi SENİNKİSİ valla.. ne? hahahahahayyy!  neyse...",
    "şimdik sen bi sayı tut, ben bulmaya çalışiim. Ama dürüst ol.",
    "senin maaşın benim anakartıma yetmez ama, neyse hadi acıdım...",
    "sana gözlerinin çok güzel olduğunu söyleyen olmuşmuydu hiç?",
    "neea?!! baştan söylesene abicim. bi kusur ettiysek kusura bakma.",
    "iyi... zaten Ay'da sağlıklı çalışabileceğini sanmıyordum.",
    "derdini anlat bana! açıl bana yavrucuum! utanma ben doktorum...",
    "Ulan kerhaneye kadar düşmüşüz de haberimiz yok be!  neyse...",
    "neee? hahhahahahhahhhhayyyy!!  kafadan kopardım gene!!   hehe!",
    "hahahahahahahaha!!! git allasen yaw! dert  ettiğin şeye bak!",
    "kah!keh!koh!küh!  hahahahaha!!! hihihihi!!  ve de  hohoho!",
};

// Three rounds: the first fills the window, the other two type every line on
// its bottom row, where each line's first step scrolls it.
constexpr int kRounds = 3;

class CountingWriter : public ByteWriter {
 public:
  void write(std::string_view bytes) override {
    ++calls;
    bytes_ += static_cast<long>(bytes.size());
  }
  long calls = 0;
  long bytes_ = 0;
};

/// At each wait: how many writes the steps since the last wait made. Every
/// step draws one random value, so the draws tell the steps apart even when
/// a wait of 0 ticks is skipped.
class StepWaiter : public Waiter {
 public:
  explicit StepWaiter(const CountingWriter& writer) : writer_(writer) {}
  void waitTicks(long) override { close(); }
  /// Counts the steps by the draws of `random` from here on.
  void start(const RandomSource& random) {
    random_ = &random;
    start();
  }
  void start() {
    callsAtLastWait_ = writer_.calls;
    drawsAtLastWait_ = random_->draws();
  }
  void close() {
    const long steps = random_->draws() - drawsAtLastWait_;
    const long calls = writer_.calls - callsAtLastWait_;
    if (steps == 0) {
      // Writes after the last step (its line end) belong to that step.
      lastStepCalls_ += calls;
    } else {
      // Steps whose 0-tick wait was skipped share the interval: at least one
      // of them made this many writes.
      lastStepCalls_ = (calls + steps - 1) / steps;
    }
    if (lastStepCalls_ > mostWritesInAStep) mostWritesInAStep = lastStepCalls_;
    start();
  }
  long mostWritesInAStep = 0;

 private:
  const CountingWriter& writer_;
  const RandomSource* random_ = nullptr;
  long callsAtLastWait_ = 0;
  long drawsAtLastWait_ = 0;
  long lastStepCalls_ = 0;
};

long utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

TypingFigures measureTyping() {
  TypingFigures figures;
  CountingWriter writer;
  TerminalRenderer renderer(writer, 80, 25);
  ScriptedKeyboard keyboard;
  FixedClock clock;
  StepWaiter waiter(writer);
  Program program(renderer, keyboard, clock, waiter, 80, 25);
  Console& console = program.console();
  RandomSource& random = program.random();
  Persona& persona = program.persona();

  console.clearScreen();  // the first frame sets the terminal up; not counted
  const long bytesBefore = renderer.bytesWritten();
  const long writesBefore = renderer.writes();
  const long scrollsBefore = console.screen().scrolls();
  const long drawsBefore = random.draws();
  waiter.start(random);

  for (int round = 0; round < kRounds; ++round) {
    for (std::string_view utf8 : kLongestLines) {
      const std::string line = toCp857(utf8);
      persona.typeLine(line);
      figures.characters += static_cast<long>(line.size());
      long prefixBytes = 0;
      for (char c : line) {
        prefixBytes += utf8Length(glyphOf(static_cast<std::uint8_t>(c)));
        figures.naiveBytes += 1 + prefixBytes;  // CR, then the prefix again
      }
      figures.naiveBytes += 2;  // CR LF at the end
      figures.glyphBytes += prefixBytes;
    }
  }
  waiter.close();  // the last line's final line end

  figures.lines = static_cast<int>(kLongestLines.size());
  figures.rounds = kRounds;
  figures.steps = random.draws() - drawsBefore;
  figures.scrolls = console.screen().scrolls() - scrollsBefore;
  figures.programBytes = renderer.bytesWritten() - bytesBefore;
  figures.writes = renderer.writes() - writesBefore;
  figures.mostWritesInAStep = waiter.mostWritesInAStep;
  return figures;
}

}  // namespace tilkicano::bench
