// The text-table entries by name: entry n is line n + 1 of PELTEXT.DAT. The
// sysop may reword a line but not move it, so the numbers are fixed. Entries
// marked "format" are printf formats with the values named; "prefix" ones are
// followed by what the comment says.
#pragma once

namespace records {

constexpr int kTextCount = 60;  // lines of PELTEXT.DAT the door reads

constexpr int kTextSystemFileUnopened = 0;  // SFSYSTEM.DAT
// CONFLIST.PEL cannot be opened (the run goes on), or CONTROL.DAT cannot be created.
constexpr int kTextConferenceListOrControl = 1;
constexpr int kTextNoUserRecord = 2;        // the drop file gives no user record number
constexpr int kTextBbsUsersUnopened = 3;    // SFUSERS.DAT
constexpr int kTextMessagesNotCreated = 4;  // MESSAGES.DAT of the packet
constexpr int kTextNoMemory = 5;
constexpr int kTextPointerFileNotCreated = 6;
constexpr int kTextPointerFileUnopened = 7;  // the pointer file the caller sent
constexpr int kTextPacketCopyFailed = 8;     // the local copy of the packet
constexpr int kTextReplyPacketNotFound = 9;  // not received, or cannot be opened
constexpr int kTextReplyCopyFailed = 10;     // the local copy of the reply packet
constexpr int kTextLastReadUnopened = 12;    // prefix: the conference number
constexpr int kTextLastReadUnread = 13;      // one caller's last-read pointer
constexpr int kTextBaseFilesUnopened = 14;   // prefix: the conference number
constexpr int kTextLastReadUnwritten = 15;
constexpr int kTextConferenceIndexNotCreated = 16;  // nnn.NDX
constexpr int kTextPersonalIndexUnopened = 17;
constexpr int kTextMessagesUnopenedToAdd = 18;
constexpr int kTextPointerFileNotFound = 19;  // not received
constexpr int kTextPersonalIndexWriteFailed = 20;
constexpr int kTextConferenceIndexWriteFailed = 21;
constexpr int kTextReplyMessagesUnopened = 22;  // the .MSG inside the reply packet
constexpr int kTextReplyForOtherBbs = 23;
constexpr int kTextNoConferenceTable = 24;   // the reply goes to conference 1
constexpr int kTextNoSuchConference = 25;    // the reply goes to conference 1
constexpr int kTextBaseUnopenedToPost = 26;  // prefix: a blank and the message base's name
constexpr int kTextReplyEndsInMessage = 27;  // the reply packet's message file is cut short
constexpr int kTextConfigUnopened = 28;
constexpr int kTextUsersPelNotCreated = 29;  // at start
constexpr int kTextUsersPelUnopened = 30;
constexpr int kTextUsersPelNotSaved = 31;      // created again at the run's end
constexpr int kTextCallerNotRecordUser = 32;   // the drop file's caller and the record differ
constexpr int kTextProtocolListUnopened = 33;  // PELXFER.DAT
constexpr int kTextMemoryAskedAndFree = 34;    // format: two longs, asked for and free
constexpr int kTextNotDoorSys = 35;            // the drop file is not a DOOR.SYS
constexpr int kTextPacketNotMade = 36;
constexpr int kTextWorkDirUnusable = 37;     // cannot be entered or created
constexpr int kTextFileListUnreadable = 38;  // prefix, when copying fails: the area number
constexpr int kTextBbsFilesNotLoaded = 39;
constexpr int kTextPostingFailed = 40;  // posting a reply packet's replies
constexpr int kTextTempDirNotRemoved = 41;
constexpr int kTextCarrierLost = 42;          // log line
constexpr int kTextKeyboardTimeout = 43;      // log line
constexpr int kTextSysopEndedCall = 44;       // log line
constexpr int kTextTimeRanOut = 45;           // log line
constexpr int kTextNewFilesUnavailable = 47;  // SFFAREA.DAT, or the new-files list
constexpr int kTextLogoffCountdown = 48;      // "Thanks for calling! Automatic log-off in"
constexpr int kTextMinutesUsed = 49;          // format: one int, the minutes of the call
constexpr int kTextPacketWaiting = 50;        // format: one int, the waiting packet's messages
constexpr int kTextDownloadOrRescan = 51;     // the prompt for the waiting packet
constexpr int kTextNoProtocol = 52;           // no transfer protocol chosen
constexpr int kTextPacketLimitReached = 53;   // more new messages are waiting
constexpr int kTextTooLittleTime = 54;        // format: one int, the minutes left
constexpr int kTextPacketStoredLocally = 55;  // after the packet's name
constexpr int kTextReplyTakenLocally = 56;    // after the reply packet's name
constexpr int kTextProtocolHeading = 57;      // "Transfer protocol:", before its name
constexpr int kTextTransferFailed = 58;
constexpr int kTextTransferSucceeded = 59;

}  // namespace records
