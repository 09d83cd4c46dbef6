// Input: the event queue, the editing of a field and the replies input produces.
#include "CoreFixture.h"

namespace coretest {
namespace {

// Fixture for the input tests with two helpers over CoreTest: Field opens an input field by
// sending an RfInputCommand, and Scan hands the core one device data record the way a reader
// would.
class InputQueueTest : public CoreTest {
protected:
    // The defaults open a field of the given length and flags with no default text and no
    // terminator characters.
    void Field(int length, int32_t flags, std::u16string_view text = u"", std::u16string_view terminators = u"") {
        Send(RfInputCommand(text, length, flags, terminators));
    }
    // Expects OnDeviceData to return 1. The core returns 0 for a null record or one longer than
    // kMaxDeviceDataChars. The local copy keeps the text alive for the whole call.
    void Scan(std::u16string_view text, int32_t kind = 9) {
        const std::u16string copy(text);
        // The length is the copy's size in UTF-16 units, so the string's terminator is not
        // counted.
        DeviceDataRecord record{0, 0, kind, static_cast<int32_t>(copy.size()), copy.c_str()};
        EXPECT_EQ(m_core->OnDeviceData(&record), 1);
    }
};

// A key pressed while no input is awaited gets no reply and is queued. The get-event with argument
// 0 then answers it with reply code 2 and the key number, which empties the queue.
TEST_F(InputQueueTest, QueuedKeyAnswersTheNextGetEvent) {
    Key(113);  // F2
    EXPECT_TRUE(Replies().empty());
    Send("1" + FD + "0");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"2" + FD + "2"}));
    EXPECT_EQ(m_core->Events().Size(), 0);
}

// INPUT_NO_CONTROL_KEYS applies only while its field is open. Once Enter has ended the field, a
// later key is answered normally.
TEST_F(InputQueueTest, QueuedKeyIsAnsweredWhateverTheLastFieldsFlags) {
    Field(5, INPUT_NO_CONTROL_KEYS);
    Type(u"\r");
    // Drops the field's Enter reply, so the next check sees only the key's answer.
    Replies();
    Key(112);
    Send("1" + FD);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"2" + FD + "1"}));
}

// Each get-event takes exactly one of the five queued characters and answers it as reply code 1 in
// typing order.
TEST_F(InputQueueTest, EachGetEventTakesOneQueuedEventInOrder) {
    Type(u"abcde");
    std::vector<Bytes> replies;
    for (int i = 0; i < 5; ++i) {
        Send("1" + FD);
        for (const Bytes& r : Replies()) replies.push_back(r);
    }
    EXPECT_EQ(replies, (std::vector<Bytes>{"1" + FD + "a", "1" + FD + "b", "1" + FD + "c", "1" + FD + "d", "1" + FD + "e"}));
}

// Setting MODESELECT 2 sends nothing by itself. The next typed character sends a, the F1 key and b
// in queue order, then sends itself, which leaves the queue empty.
TEST_F(InputQueueTest, ModeSelect2SendsTheQueueInOrderBeforeTheNewText) {
    Type(u"a");
    Key(112);
    Type(u"b");
    Send("Y" + FD + "2");
    // Discards any answer to the mode command, so the next check sees only what typing c produced.
    Replies();
    Type(u"c");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"1" + FD + "a", "2" + FD + "1", "1" + FD + "b", "1" + FD + "c"}));
    EXPECT_EQ(m_core->Events().Size(), 0);
}

// The 101st key is not kept, so the queue holds at most 100 events.
TEST_F(InputQueueTest, QueueHoldsAHundredEvents) {
    for (int i = 0; i < 101; ++i) Key(37);
    EXPECT_EQ(m_core->Events().Size(), 100);
}

// A get-event is sent before each key so that the key is answered at once with reply code 2 and
// its number. For example, 112 gives 1 and 134 gives 31.
TEST_F(InputQueueTest, KeyNumbers) {
    const std::pair<uint32_t, Bytes> cases[] = {{112, "1"},  {123, "12"}, {38, "21"}, {37, "22"}, {39, "23"},
                                                {40, "24"},  {36, "25"},  {35, "26"}, {33, "27"}, {34, "28"},
                                                {45, "29"},  {46, "30"},  {134, "31"}};
    for (const auto& [vk, number] : cases) {
        Send("1" + FD);
        EXPECT_EQ(m_core->OnKeyDown(vk, 0), CClientCore::kOk);
        EXPECT_EQ(Replies(), (std::vector<Bytes>{"2" + FD + number})) << vk;
    }
    // The letter key 65 has no number in the table, so OnKeyDown fails.
    EXPECT_EQ(m_core->OnKeyDown(65, 0), CClientCore::kFail);
    ChangeProperties([](CoreProperties& p) { p.actionAsEnter = 1; });
    // Once actionAsEnter is set, 134 is no longer reported as a key.
    EXPECT_EQ(m_core->OnKeyDown(134, 0), CClientCore::kFail);
}

// With argument 2 the field accepts device data only. A scan is answered as reply 5 with the text,
// -1 and, after FC, the record's kind.
TEST_F(InputQueueTest, GetEventKindsAndTheEndOfInput) {
    Send("1" + FD + "2");  // device data only
    EXPECT_EQ(m_core->Field().kind, InputKind::Data);
    // Clears any end-of-input message already posted, so the later count sees only the one the
    // scan posts.
    TakePosted(WM_CORE_END_OF_INPUT);
    Scan(u"4711", 3);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"5" + FD + "4711" + FD + "-1" + FC + "3"}));
    EXPECT_EQ(TakePosted(WM_CORE_END_OF_INPUT), 1);

    // Keys only: scanner data is taken and nothing is sent.
    Send("1" + FD + "1");
    // With argument 1 only keys are accepted. The scan is consumed, nothing is sent and the wait
    // stays open.
    Scan(u"4711");
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(m_core->Field().command, InputCommand::Event);

    // With extendedGetevent off, scanner data answers argument 0 in the short form: reply code 1
    // and the text only.
    ChangeProperties([](CoreProperties& p) { p.extendedGetevent = 0; });
    Send("1" + FD + "0");
    Scan(u"99");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"1" + FD + "99"}));
}

// The get-event turns the scanner on, enables both the MSR and RFID readers, and reports exactly
// one automation code.
TEST_F(InputQueueTest, GetEventSwitchesReadersOnAndTellsAutomation) {
    m_core->SetScanner(&m_scanner);
    m_core->SetDevices(&m_devices);
    m_core->SetAutomation(&m_automation);
    Send("1" + FD);
    EXPECT_EQ(m_scanner.state, SCANNER_STATE_ON);
    EXPECT_TRUE(m_devices.msr && m_devices.rfid);
    ASSERT_EQ(m_automation.Codes(), (std::vector<uint32_t>{AUTO_INPUT_AWAITED}));
}

// Command 2 in the same packet cancels the get-event's wait, so a later character goes to the
// queue.
TEST_F(InputQueueTest, CommandEventStopsWaiting) {
    Send("1" + FD + FF + "2" + FD);
    EXPECT_EQ(m_core->Field().command, InputCommand::None);
    Type(u"q");
    EXPECT_EQ(m_core->Events().Size(), 1);
}

// With no flags, the character that fills the last of the three cells sends the text as reply 4
// and closes the field. Empty cells are drawn as underscores.
TEST_F(InputQueueTest, FullFieldSendsItsText) {
    Field(3, 0);
    Type(u"12");
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(ScreenText(0, 0, 3), u"12_");
    Type(u"3");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "123"}));
    EXPECT_EQ(m_core->Field().command, InputCommand::None);
}

// INPUT_STOP_AT_LENGTH refuses the fourth character instead of sending, so only Enter sends 123.
TEST_F(InputQueueTest, StopAtLengthRefusesMoreAndEnterSends) {
    Field(3, INPUT_STOP_AT_LENGTH);
    Type(u"1234");
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(m_core->Field().text, u"123");
    Type(u"\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "123"}));
}

// INPUT_NO_AUTO_SEND lets the text outgrow the field. The three cells show its last three
// characters, 345, while the field keeps all five.
TEST_F(InputQueueTest, NoAutoSendShowsTheLastCharacters) {
    Field(3, INPUT_NO_AUTO_SEND);
    Type(u"12345");
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(ScreenText(0, 0, 3), u"345");
    EXPECT_EQ(m_core->Field().text, u"12345");
}

// Even without auto send, the text stops at kInputTextUnits - 1 units. Backspace then removes one
// unit.
TEST_F(InputQueueTest, NoAutoSendStopsAtTheInputBuffer) {
    Field(3, INPUT_NO_AUTO_SEND);
    const std::u16string many(CClientCore::kInputTextUnits + 10, u'7');
    Type(many);
    EXPECT_EQ(m_core->Field().text.size(), static_cast<size_t>(CClientCore::kInputTextUnits - 1));
    Type(u"\b");
    EXPECT_EQ(m_core->Field().text.size(), static_cast<size_t>(CClientCore::kInputTextUnits - 2));
}

// The first typed character replaces the default text instead of appending to it, so x then Enter
// sends x alone.
TEST_F(InputQueueTest, DefaultTextIsReplacedByTypingAndDroppedWhenTooLong) {
    Field(5, 0, u"ab");
    EXPECT_EQ(m_core->Field().text, u"ab");
    EXPECT_EQ(ScreenText(0, 0, 5), u"ab___");
    Type(u"x\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "x"}));

    // A default text of kInputTextUnits units does not fit the input buffer, so the field opens
    // empty.
    Send(RfInputCommand(std::u16string(CClientCore::kInputTextUnits, u'd'), 5, 0));
    EXPECT_EQ(m_core->Field().text, u"");
}

// Enter on an untouched default text sends that text. Under defaultTextMode 0 it sends a carriage
// return instead.
TEST_F(InputQueueTest, EnterWithTheDefaultText) {
    Field(5, 0, u"ab");
    Type(u"\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "ab"}));
    ChangeProperties([](CoreProperties& p) { p.defaultTextMode = 0; });
    Field(5, 0, u"ab");
    Type(u"\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "\r"}));
    // With INPUT_NO_EMPTY_ENTER, Enter on an empty field sends nothing.
    Field(5, INPUT_NO_EMPTY_ENTER);
    Type(u"\r");
    EXPECT_TRUE(Replies().empty());
}

// Backspace on an empty field is sent as a character of its own. With INPUT_NO_EMPTY_BACKSPACE it
// is ignored and the field stays open.
TEST_F(InputQueueTest, BackspaceOnAnEmptyField) {
    Field(5, 0);
    Type(u"\b");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "\b"}));
    Field(5, INPUT_NO_EMPTY_BACKSPACE);
    Type(u"\b");
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(m_core->Field().command, InputCommand::Field);
}

// CAN is sent as reply 4 and also ends the session. Clearing the events first makes the count of
// "ended" cover only this keystroke.
TEST_F(InputQueueTest, CanEndsTheSessionExceptInModeSelect2) {
    Field(5, 0);
    m_events.clear();
    Type(u"\x18");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "\x18"}));
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "ended"), 1);

    // MODESELECT 2 after the field keeps the session.
    Field(5, 0);
    // Under MODESELECT 2 the CAN is still sent, but no "ended" event follows.
    Send("Y" + FD + "2");
    Replies();
    m_events.clear();
    Type(u"\x18");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "\x18"}));
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "ended"), 0);
}

// Typing a terminator ends the field and sends only that character, as reply 2. The typed 1 is
// dropped.
TEST_F(InputQueueTest, TerminatorsAndCharacterFilters) {
    Field(5, 0, u"", u"#*");
    Type(u"1*");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"2" + FD + "*"}));

    // Filters drop refused characters without ending the field. Digits-only keeps the dot (1.2),
    // letters-only keeps aB, and INPUT_NO_CHARACTERS sends an empty text on Enter.
    Field(5, INPUT_DIGITS_ONLY);
    Type(u"a1.b2\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "1.2"}));
    Field(5, INPUT_LETTERS_ONLY);
    Type(u"a1B\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "aB"}));
    Field(5, INPUT_NO_CHARACTERS);
    Type(u"ab\r");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD}));
}

// Password cells draw asterisks and hidden fields draw only padding. Right alignment ends the text
// at the last cell and leaves the caret there, at column 3.
TEST_F(InputQueueTest, FieldDrawing) {
    Field(4, INPUT_PASSWORD);
    Type(u"ab");
    EXPECT_EQ(ScreenText(0, 0, 4), u"**__");
    Field(4, INPUT_RIGHT_ALIGN);
    Type(u"ab");
    EXPECT_EQ(ScreenText(0, 0, 4), u"__ab");
    EXPECT_EQ(Caret().column, 3);
    EXPECT_TRUE(Caret().visible);
    Field(4, INPUT_HIDDEN);
    Type(u"ab");
    EXPECT_EQ(ScreenText(0, 0, 4), u"____");
}

TEST_F(InputQueueTest, FieldOpensWithItsDefaultTextThenThePadding) {
    struct Case {
        int32_t flags;
        std::u16string text;
        int length;
        std::u16string shown;
        int caretColumn;
    };
    // The field opens at column 2 and its default text does not move the caret, since typing
    // replaces it. Right alignment puts the caret on the last cell: 2 + 4 - 1 = 5.
    const Case cases[] = {
        {0, u"ab", 4, u"ab__", 2},
        {INPUT_RIGHT_ALIGN, u"ab", 4, u"ab__", 5},  // only the caret goes right
        {INPUT_PASSWORD, u"ab", 4, u"**__", 2},
        {INPUT_DOT_UNPRINTABLE, u"a\x01", 4, u"a.__", 2},
        {0, u"abcdef", 3, u"abcdef", 2},  // a longer default text is drawn whole
        {0, u"ab", 0, u"ab", 2},
    };
    for (const Case& c : cases) {
        // A new back buffer for each case keeps earlier drawing from showing through.
        m_core->CreateBackBuffer();
        Send(RfInputCommand(c.text, c.length, c.flags, u"", 0, '5', 2));
        EXPECT_EQ(ScreenText(0, 2, 21), c.shown + std::u16string(19 - c.shown.size(), u' ')) << c.flags << " " << c.length;
        EXPECT_EQ(Caret().column, c.caretColumn) << c.flags << " " << c.length;
    }
}

// A get-event alone leaves the focus at 0. Only opening a field sets it to 1.
TEST_F(InputQueueTest, FieldTakesTheKeyboardFocus) {
    Send("1" + FD);
    EXPECT_EQ(m_view.focus, 0);
    Field(3, 0);
    EXPECT_EQ(m_view.focus, 1);
}

// The screen row holds 21 columns. A field at column 5 with length INT32_MAX is cut to the 21 - 5
// = 16 columns left on that row.
TEST_F(InputQueueTest, HugeFieldsAreCutOrDrawnWithinTheInputBuffer) {
    // Inside the screen without wrapping: cut to the columns left.
    Send(RfInputCommand(u"", INT32_MAX, 0, u"", 0, '5', 5));
    EXPECT_EQ(ScreenText(0, 0, 21), std::u16string(5, u' ') + std::u16string(16, u'_'));
    // Outside the screen the length stays (the field's cells are cut to the
    // input buffer: see the InputField tests), and nothing is drawn on the screen.
    m_core->CreateBackBuffer();
    Send(RfInputCommand(u"", INT32_MAX, 0, u"", 0, '5', INT32_MAX));
    Type(u"a");
    EXPECT_EQ(ScreenText(0, 0, 21), std::u16string(21, u' '));
    // The caret keeps the INT32_MAX column, and one typed character does not fill the field, so
    // nothing is sent.
    EXPECT_EQ(Caret().column, INT32_MAX);
    EXPECT_TRUE(Replies().empty());
}

// With INPUT_KEY_SENDS_TEXT, a key ends the field. The typed text goes first as reply 4, joined by
// FE to the key's reply 2.
TEST_F(InputQueueTest, KeysInAField) {
    Field(5, INPUT_KEY_SENDS_TEXT);
    Type(u"ab");
    Key(112);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "ab" + FE + "2" + FD + "1"}));
    // After 'i' the typed text does not go with the key.
    Send(RfInputCommand(u"", 5, INPUT_KEY_SENDS_TEXT, u"", 0, 'i'));
    Type(u"ab");
    Key(112);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"2" + FD + "1"}));
    // INPUT_NO_CONTROL_KEYS ignores F1, Escape and CAN alike.
    Field(5, INPUT_NO_CONTROL_KEYS);
    Key(112);
    Type(u"\x1B\x18");
    EXPECT_TRUE(Replies().empty());
}

TEST_F(InputQueueTest, EscapeWithTheTypedText) {
    // With escape-include-data set, Escape sends the typed text first, joined by FE to Escape's
    // own reply 4.
    m_core->Settings().SetEscapeIncludeData(1);
    Field(5, INPUT_KEY_SENDS_TEXT);
    Type(u"ab\x1B");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "ab" + FE + "4" + FD + "\x1B"}));
}

TEST_F(InputQueueTest, ScannerDataInAField) {
    Field(3, 0);
    // Scanned data ends the field and is sent whole even though it is longer than the field, while
    // the screen shows only three cells.
    Scan(u"12345", 7);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"5" + FD + "12345" + FD + "-1" + FC + "7"}));
    EXPECT_EQ(ScreenText(0, 0, 3), u"123");

    // Under INPUT_KEEP_READERS the typed text goes ahead of the scan's reply 5, joined by FE.
    Field(5, INPUT_KEEP_READERS);
    Type(u"ab");
    Scan(u"9", 1);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "ab" + FE + "5" + FD + "9" + FD + "-1" + FC + "1"}));

    EXPECT_EQ(m_core->OnDeviceData(nullptr), 0);
    const std::u16string big(CClientCore::kMaxDeviceDataChars + 1, u'x');
    DeviceDataRecord record{0, 0, 0, static_cast<int32_t>(big.size()), big.c_str()};
    EXPECT_EQ(m_core->OnDeviceData(&record), 0);
}

TEST_F(InputQueueTest, QueuedDeviceDataIsReplayedFromItsOwnCopy) {
    {
        std::u16string data = u"SCAN42";
        DeviceDataRecord record{0, 0, 5, static_cast<int32_t>(data.size()), data.c_str()};
        EXPECT_EQ(m_core->OnDeviceData(&record), 1);
        // Overwriting the caller's buffer after the call does not change the later reply, so
        // queued data is held in the core's own storage.
        data.assign(data.size(), u'!');  // the control's buffer is reused
    }
    // Accepting the data posts one end-of-input message even though no input was awaited.
    EXPECT_EQ(TakePosted(WM_CORE_END_OF_INPUT), 1);
    Send("1" + FD);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"5" + FD + "SCAN42" + FD + "-1" + FC + "5"}));
}

// Characters queued before a field opens are moved into it. The c then fills the three cells and
// sends abc.
TEST_F(InputQueueTest, FieldReplaysQueuedInputOrDiscardsIt) {
    Type(u"ab");
    Field(3, 0);
    EXPECT_EQ(m_core->Field().text, u"ab");
    EXPECT_EQ(m_core->Events().Size(), 0);
    Type(u"c");
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "abc"}));

    Type(u"xy");
    // INPUT_DISCARD_QUEUE drops the queued xy, so the field opens empty.
    Field(3, INPUT_DISCARD_QUEUE);
    EXPECT_EQ(m_core->Events().Size(), 0);
    EXPECT_EQ(m_core->Field().text, u"");
}

TEST_F(InputQueueTest, WidgetEventsAreSentOrQueued) {
    const Bytes event = "w" + FD + "7";
    m_core->Input().SendWidgetEvent(reinterpret_cast<const uint8_t*>(event.data()),
                                    static_cast<int32_t>(event.size()));
    // The first widget event is sent at once. The second is queued and answered by the next
    // get-event.
    EXPECT_EQ(Replies(), (std::vector<Bytes>{event}));

    const Bytes other = "x" + FD + "1";
    m_core->Input().SendWidgetEvent(reinterpret_cast<const uint8_t*>(other.data()), static_cast<int32_t>(other.size()));
    EXPECT_EQ(m_core->Events().Size(), 1);
    Send("1" + FD);
    EXPECT_EQ(Replies(), (std::vector<Bytes>{other}));

    // A field with typed text is ended first; its reply keeps its own bytes.
    ChangeProperties([](CoreProperties& p) { p.includeDataOnWidget = 1; });
    Field(5, 0);
    Type(u"ab");
    m_core->Input().SendWidgetEvent(reinterpret_cast<const uint8_t*>(other.data()), static_cast<int32_t>(other.size()));
    // The field's text is sent, and the widget event stays in the queue.
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "ab"}));
    EXPECT_EQ(m_core->Events().Size(), 1);

    // Ended as by Enter: an untouched default text under DefaultTextMode 0
    // goes out as a carriage return.
    ChangeProperties([](CoreProperties& p) { p.defaultTextMode = 0; });
    // INPUT_DISCARD_QUEUE also empties the widget event left in the queue by the previous step.
    Field(5, INPUT_DISCARD_QUEUE, u"dflt");
    m_core->Input().SendWidgetEvent(reinterpret_cast<const uint8_t*>(other.data()), static_cast<int32_t>(other.size()));
    EXPECT_EQ(Replies(), (std::vector<Bytes>{"4" + FD + "\r"}));
}

// While an error dialog is set, typed characters are dropped rather than queued.
TEST_F(InputQueueTest, CharactersAreIgnoredUnderAnErrorBox) {
    m_core->SetDialog(m_window, DialogMode::Error);
    Type(u"a");
    EXPECT_EQ(m_core->Events().Size(), 0);
    m_core->SetDialog(0, DialogMode::None);
    Type(u"a");
    EXPECT_EQ(m_core->Events().Size(), 1);
}

// Opening a field wants the scanner. The first typed character turns that wish and the MSR reader
// off, and backspacing to empty turns both back on.
TEST_F(InputQueueTest, TypingSwitchesReadersOffAndClearingSwitchesThemOn) {
    m_core->SetScanner(&m_scanner);
    m_core->SetDevices(&m_devices);
    Field(5, 0);
    EXPECT_TRUE(m_core->InputState().scannerWanted);
    Type(u"a");
    EXPECT_FALSE(m_core->InputState().scannerWanted);
    EXPECT_FALSE(m_devices.msr);
    Type(u"\b");
    EXPECT_TRUE(m_core->InputState().scannerWanted);
    EXPECT_TRUE(m_devices.msr);
}

}  // namespace
}  // namespace coretest
