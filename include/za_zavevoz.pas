{ Za Zavevoz: barcode label dialog for retail merchandise applications, for Free Pascal and
  Lazarus hosts.

  A host fills its twelve product values as an array of Variant and calls

    ShowKvBarcode(Params);

  exactly as it calls the library on Windows. Free Pascal's own Variant (24 bytes) and dynamic
  array header (64-bit reference count and high index) differ from the parameter block that
  the library reads (za_zavevoz.h), so this unit builds that block from the values in memory of
  its own, calls the export and frees the block when the call returns.

  After the call, ShowKvBarcodeResult tells how it ended (kvResult* below).

  The unit links libZa_Zavevoz.so: compile the host with -Fu<this folder>, -FU<a folder of
  yours> for the compiled unit (this folder is the installation's, not the host's) and, when the
  library is not in the linker's path, -Fl<its folder>.

  Slots: 0 description, 1 product code, 2 additional data (one item per line), 3 price,
  4 width of the size part of a Code 128 code, 5 merchandise group, 6 supplier,
  7 colour description, 8 size, 9 product reference, 10 colour code,
  11 width of the colour part of a Code 128 code (0: none). }
unit za_zavevoz;

{$mode objfpc}{$H+}

interface

uses
  SysUtils, Variants;

const
  ZaZavevozLibrary = 'Za_Zavevoz';
  KvParamSlots = 12;

  { Type codes of the block's elements. }
  kvVtEmpty = 0;
  kvVtNull = 1;
  kvVtSmallInt = 2;
  kvVtInteger = 3;
  kvVtSingle = 4;
  kvVtDouble = 5;
  kvVtCurrency = 6; { Int64 scaled by 10 000, as Currency is }
  kvVtDate = 7;     { Double: days since 1899-12-30, as TDateTime is }
  kvVtOleStr = 8;
  kvVtBoolean = 11; { SmallInt: 0 False, -1 True }
  kvVtShortInt = 16;
  kvVtByte = 17;
  kvVtWord = 18;
  kvVtLongWord = 19;
  kvVtInt64 = 20;
  kvVtUInt64 = 21;
  kvVtString = $100; { single-byte text: UTF-8 }
  kvVtUString = $102;

  { How the calling thread's last call ended (ShowKvBarcodeResult). }
  kvResultNoCall = 0;       { this thread has not called ShowKvBarcode yet }
  kvResultClosed = 1;       { the operator closed the dialog without printing }
  kvResultPrinted = 2;      { "Imprimir" sent at least one job, then the dialog was closed }
  kvResultNoDisplay = 3;    { no display for the dialog: nothing was shown }
  kvResultRefusedBlock = 4; { the block was refused (a value that does not convert) }
  kvResultWrongThread = 5;  { called from a thread other than the dialog's: refused }
  kvResultError = 6;        { another error ended the call }

type
  { One element of the block: 16 bytes, the type code in bytes 0-1, the value from byte 8. }
  TKvVariant = packed record
    VType: Word;
    Reserved1, Reserved2, Reserved3: Word;
    case Integer of
      0: (VSmallInt: SmallInt);
      1: (VInteger: LongInt);
      2: (VSingle: Single);
      3: (VDouble: Double);
      4: (VInt64: Int64);
      5: (VUInt64: QWord);
      6: (VPointer: Pointer);
  end;
  PKvVariant = ^TKvVariant;

  { A value that the parameter block cannot carry (arrays, objects, references). }
  EKvParamBlock = class(Exception);

{ The export as the library declares it: Params points at element 0 of a block laid out as
  za_zavevoz.h documents. Opens the label dialog; returns when it is closed. }
procedure ShowKvBarcodeBlock(Params: PKvVariant); cdecl; external ZaZavevozLibrary name 'ShowKvBarcode';

{ Builds the block from Params, calls the export and frees the block. Texts go as UTF-8; Empty,
  Null, the whole-number kinds, Single, Double, Currency, TDateTime and Boolean go as they are.
  A value of any other kind raises EKvParamBlock before the call. The library runs with the
  floating-point exceptions masked, as C code expects, and the host's mask is back on return. }
procedure ShowKvBarcode(const Params: array of Variant);

{ How the calling thread's last call of the library ended: one of kvResult*. A call that raised
  EKvParamBlock never reached the library and leaves it as it was. }
function ShowKvBarcodeResult: LongInt; cdecl; external ZaZavevozLibrary name 'ShowKvBarcodeResult';

implementation

uses
  Math;

const
  { Reference count of a constant block or text: the library never touches it. }
  ConstantReference = -1;
  HeaderSize = 8; { reference count, then length or element count, 32 bits each }

{ A host's AnsiString in UTF-8. One tagged with another code page is converted; one in the
  default code page or without one is taken as it is (the library reads bytes that are no
  UTF-8 as Windows-1252). }
function Utf8Bytes(const Text: RawByteString): RawByteString;
var
  CodePage: TSystemCodePage;
begin
  CodePage := StringCodePage(Text);
  if CodePage = CP_ACP then
    CodePage := DefaultSystemCodePage;
  if (CodePage = CP_UTF8) or (CodePage = CP_NONE) or (CodePage = CP_ACP) then
    Result := Text
  else
    Result := UTF8Encode(UnicodeString(Text));
end;

{ The text of a string variant in UTF-8; False for a variant of another kind. }
function TextOf(const Value: Variant; out Bytes: RawByteString): Boolean;
begin
  Result := True;
  case TVarData(Value).VType of
    varString: Bytes := Utf8Bytes(RawByteString(TVarData(Value).VString));
    varOleStr, varUString: Bytes := UTF8Encode(VarToUnicodeStr(Value));
  else
    Result := False;
  end;
end;

function Align8(Size: PtrUInt): PtrUInt;
begin
  Result := (Size + 7) and not PtrUInt(7);
end;

{ Writes one value into its element; texts are copied to Room, which then moves past them. }
procedure PutValue(const Value: Variant; const Text: RawByteString; var Element: TKvVariant;
  var Room: PByte);
var
  Data: TVarData absolute Value;
begin
  Element.VType := Data.VType;
  case Data.VType of
    varEmpty, varNull: ;
    varSmallInt: Element.VSmallInt := Data.VSmallInt;
    varInteger: Element.VInteger := Data.VInteger;
    varSingle: Element.VSingle := Data.VSingle;
    varDouble: Element.VDouble := Data.VDouble;
    varCurrency: Element.VInt64 := PInt64(@Data.VCurrency)^;
    varDate: Element.VDouble := Data.VDate;
    varBoolean: if Data.VBoolean then Element.VSmallInt := -1 else Element.VSmallInt := 0;
    varShortInt: Element.VInt64 := Data.VShortInt;
    varByte: Element.VUInt64 := Data.VByte;
    varWord: Element.VUInt64 := Data.VWord;
    varLongWord: Element.VUInt64 := Data.VLongWord;
    varInt64: Element.VInt64 := Data.VInt64;
    varQWord: Element.VUInt64 := Data.VQWord;
  else
    begin
      Element.VType := kvVtString;
      PLongInt(Room)^ := ConstantReference;
      PLongInt(Room + 4)^ := Length(Text);
      if Text <> '' then
        Move(Text[1], (Room + HeaderSize)^, Length(Text));
      (Room + HeaderSize + Length(Text))^ := 0;
      Element.VPointer := Room + HeaderSize;
      Inc(Room, Align8(HeaderSize + Length(Text) + 1));
    end;
  end;
end;

procedure ShowKvBarcode(const Params: array of Variant);
var
  Texts: array of RawByteString;
  I: Integer;
  Size: PtrUInt;
  Block, Room: PByte;
  Elements: PKvVariant;
  Mask: TFPUExceptionMask;
begin
  SetLength(Texts, Length(Params));
  Size := HeaderSize + Length(Params) * SizeOf(TKvVariant);
  for I := 0 to High(Params) do
    case TVarData(Params[I]).VType of
      varEmpty, varNull, varSmallInt, varInteger, varSingle, varDouble, varCurrency, varDate,
      varBoolean, varShortInt, varByte, varWord, varLongWord, varInt64, varQWord: ;
    else
      if not TextOf(Params[I], Texts[I]) then
        raise EKvParamBlock.CreateFmt('ShowKvBarcode: slot %d holds a value of type %s, which the parameter block cannot carry',
          [I, VarTypeAsText(TVarData(Params[I]).VType)]);
      Inc(Size, Align8(HeaderSize + Length(Texts[I]) + 1));
    end;

  Block := GetMem(Size);
  try
    FillChar(Block^, Size, 0);
    PLongInt(Block)^ := ConstantReference;
    PLongInt(Block + 4)^ := Length(Params);
    Elements := PKvVariant(Block + HeaderSize);
    Room := Block + HeaderSize + Length(Params) * SizeOf(TKvVariant);
    for I := 0 to High(Params) do
      PutValue(Params[I], Texts[I], Elements[I], Room);

    Mask := GetExceptionMask;
    SetExceptionMask([Low(TFPUException)..High(TFPUException)]);
    try
      ShowKvBarcodeBlock(Elements);
    finally
      ClearExceptions(False);
      SetExceptionMask(Mask);
    end;
  finally
    FreeMem(Block);
  end;
end;

end.
