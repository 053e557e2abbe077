-- The language database: the program's message texts and the captions of its windows and menus in
-- each language it offers. English is built in; every other language adds the columns of its
-- lower-case code ("deMessage", "deCaption") and a row in Languages. An empty or NULL translation
-- falls back to the English text. The program reads this database read-only.
--
-- Texts are stored as shown except for two conventions of the reader: "_" is shown as a blank, and
-- the one-character ellipsis is shown as three full stops. Leading and trailing blanks matter: most
-- texts are joined to other text where they are used.
BEGIN;

CREATE TABLE Languages (
  Language VARCHAR(10) COLLATE NOCASE,
  Description VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE Messages (
  ID INTEGER,
  Message LONGTEXT COLLATE NOCASE,
  deMessage LONGTEXT COLLATE NOCASE
);

-- ControlIndex: the element of a control array, or NULL for a single control. MessageID above 0
-- takes the caption from Messages instead of the caption columns. "svCaption" is the window's title.
CREATE TABLE Dialogs (
  FormName VARCHAR(64) COLLATE NOCASE,
  ControlName VARCHAR(64) COLLATE NOCASE,
  ControlIndex INTEGER,
  Caption VARCHAR(255) COLLATE NOCASE,
  deCaption VARCHAR(255) COLLATE NOCASE,
  MessageID INTEGER
);

CREATE TABLE Menus (
  Menu VARCHAR(64) COLLATE NOCASE,
  Name VARCHAR(64) COLLATE NOCASE,
  Caption VARCHAR(255) COLLATE NOCASE,
  deCaption VARCHAR(255) COLLATE NOCASE
);

CREATE INDEX idxMessagesID ON Messages (ID);
CREATE INDEX idxDialogsFormName ON Dialogs (FormName);

INSERT INTO Languages (Language, Description) VALUES ('DE', 'Deutsch');

INSERT INTO Messages (ID, Message, deMessage) VALUES (422, 'Warning: Unable to locate ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (423, 'Warning: Microsoft Data Access Components (MDAC) 2.5 or higher required', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (424, 'The data access components can be downloaded from their maker''s web site.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (425, 'Would you like to go to that web site now to download the latest version of MDAC?', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (426, 'MDAC 2.5 Required', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (427, 'Help Index', 'Hilfe-Index');
INSERT INTO Messages (ID, Message, deMessage) VALUES (428, 'Welcome', 'Willkommen');
INSERT INTO Messages (ID, Message, deMessage) VALUES (432, 'About ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (433, 'Version ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (443, 'Thank You For Choosing ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (450, 'Confirm', 'Bestätigen');
INSERT INTO Messages (ID, Message, deMessage) VALUES (464, 'None', 'Keine');
INSERT INTO Messages (ID, Message, deMessage) VALUES (475, 'Contents of grid copied to clipboard.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (476, 'Select destination folder', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (477, 'Archived contents extracted to:', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (478, 'Would you like to open the extracted database(s)?', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (488, 'Transmission error. Please try again later.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (489, 'Finding Site', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (490, 'Web Site Found', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (491, 'Connecting', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (492, 'Connected', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (493, 'Requesting', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (494, 'Request Sent', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (495, 'Disconnecting', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (496, 'Disconnected', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (497, 'Opening', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (498, 'Reading block ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (499, 'Download status: 0%', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (500, 'Download status: ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (501, 'Request timed out', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (502, 'Downloading ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (503, 'Checking for ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (505, 'Ready', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (506, 'You are running the latest version of ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (508, 'There are no ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (509, ' updates available', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (510, 'A free update to version ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (511, ' is available.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (512, '(Download Size ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (513, 'Note: This will close and then re-open ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (514, 'An update to version ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (515, 'Click on the Browse button for more information.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (670, ' is empty', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (671, ' reset', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (846, 'Saving Table...', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (847, 'Saving Table ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (848, 'Processing Row ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (849, 'Processing Complete', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (852, 'Complete.', 'Fertig.');
INSERT INTO Messages (ID, Message, deMessage) VALUES (853, 'Processing...', 'Verarbeitung läuft...');
INSERT INTO Messages (ID, Message, deMessage) VALUES (854, 'No Records Returned', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (857, 'Duplicate of ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (925, 'Unable to create temporary file', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (981, 'Error writing ', 'Fehler beim Schreiben von ');
INSERT INTO Messages (ID, Message, deMessage) VALUES (982, 'Order By', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (983, 'You must select at least one of the output results options.', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (984, 'Unable to start Word', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (992, ' of ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1000, 'Processing Complete.', 'Verarbeitung abgeschlossen.');
INSERT INTO Messages (ID, Message, deMessage) VALUES (1008, 'Error creating ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1029, 'Performing Fuzzy Column Match', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1030, ' rows matched', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1031, 'Fuzzy Column Match Cancelled', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1032, 'Processed ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1033, ' rows. ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1034, 'Fuzzy Column Match Complete', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1035, 'Creating Work Tables...', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1064, 'Unable to load MS Word', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1168, 'You need local administrative privileges to do an update', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1169, ' Updates', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1172, 'The document ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1173, ' has been altered. Would you like to save the changes?', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1208, 'Unable to load form: ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1209, 'Resulting rows saved to ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1210, ' (!Warning: ', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1211, ' Test Sets', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1212, '&Advanced...', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (1230, 'General', 'Allgemein');
INSERT INTO Messages (ID, Message, deMessage) VALUES (1231, 'Database', 'Datenbank');
INSERT INTO Messages (ID, Message, deMessage) VALUES (1232, 'Troubleshooting', 'Fehlerbehebung');
INSERT INTO Messages (ID, Message, deMessage) VALUES (1233, 'Open Table In New Window', NULL);
INSERT INTO Messages (ID, Message, deMessage) VALUES (2636, 'Processing ', NULL);

INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmStatus', 'svCaption', NULL, 'Processing...', NULL, 853);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmStatus', 'cmdCancel', NULL, '&Cancel', '&Abbrechen', 0);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmArchive', 'svCaption', NULL, 'Archive Contents', 'Archivinhalt', 0);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'cmdOK', NULL, 'OK', 'OK', 0);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'cmdCancel', NULL, '&Cancel', '&Abbrechen', 0);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'cmdHelp', NULL, '&Help', '&Hilfe', 0);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'optionsFrame', 0, 'General', NULL, 1230);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'optionsFrame', 1, 'Database', NULL, 1231);
INSERT INTO Dialogs (FormName, ControlName, ControlIndex, Caption, deCaption, MessageID) VALUES ('frmOptions', 'optionsFrame', 4, 'Troubleshooting', NULL, 1232);

INSERT INTO Menus (Menu, Name, Caption, deCaption) VALUES ('mnuEdit', 'mnuEditCopy', '&Copy', '&Kopieren');
INSERT INTO Menus (Menu, Name, Caption, deCaption) VALUES ('mnuEdit', 'mnuEditPaste', '&Paste', '&Einfügen');

COMMIT;
