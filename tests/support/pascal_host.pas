{ A host written in Free Pascal, as the family's merchandise applications call the library: it
  fills twelve values as an array of Variant and calls ShowKvBarcode through the za_zavevoz unit.
  Built as a library, so that a test in the same process can look at the open dialog. }
library pascal_host;

{$mode objfpc}{$H+}

uses
  SysUtils, Variants, Math, DateUtils, za_zavevoz;

type
  { The product a call sends. }
  TProduct = (
    pdPriceAsDouble,   { the family's product, its price a Double }
    pdPriceAsCurrency, { the same product, its price a Currency }
    pdOtherKinds,      { a value of another kind in every slot }
    pdArrayInSlot2,    { a variant array, which no block carries }
    pdObjectInSlot9    { an interface, which no block carries }
  );
  TValues = array of Variant;

function FamilyProduct(Product: TProduct): TValues;
var
  Price: Currency;
  Width: Integer;
begin
  Result := nil;
  SetLength(Result, KvParamSlots);
  Result[0] := 'CAMISA POLO ALGODÃO';
  Result[1] := '7891234567895';
  Result[2] := 'Malha piquê' + LineEnding + 'Lavar à mão';
  if Product = pdPriceAsCurrency then
  begin
    Price := 59.9;
    Result[3] := Price;
  end
  else
    Result[3] := Double(59.9);
  Width := 3;
  Result[4] := Width;
  Result[5] := 'CONFECÇÃO';
  Result[6] := 'MALHARIA SÃO JOSÉ';
  Result[7] := 'AZUL-CÉU';
  Result[8] := 'M';
  Result[9] := Null;
  Result[10] := '';
  Width := 2;
  Result[11] := Width;
end;

function OtherKinds: TValues;
var
  Windows1252: RawByteString;
begin
  Result := nil;
  SetLength(Result, KvParamSlots);
  Result[0] := EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);
  Result[1] := Int64(7891234567895);
  Result[2] := WideString(UTF8Decode('Pérola' + #10 + 'Ônix'));
  Result[3] := Single(12.5);
  Result[4] := Word(4);
  Result[5] := True;
  { Windows-1252 bytes that would also read as UTF-8 ("é"): only a conversion keeps "Ã©". }
  Windows1252 := #$C3#$A9;
  SetCodePage(Windows1252, 1252, False);
  Result[6] := Windows1252;
  Result[7] := ShortInt(-5);
  Result[8] := SmallInt(-300);
  Result[9] := QWord(18446744073709551615);
  Result[10] := Unassigned;
  Result[11] := Byte(1);
end;

{ Sends a product. Message receives the text of the exception the call raised ('' for none),
  HeapKept the bytes of this library's heap that the call left allocated, LastResult what
  ShowKvBarcodeResult says afterwards. Returns whether the host's floating-point exception mask,
  set to the one a Free Pascal program starts with, is the same after the call. }
function SendProduct(Product: LongInt; Message: PChar; MessageSize: LongInt; out HeapKept: PtrInt;
  out LastResult: LongInt): LongBool; cdecl;
var
  Params: TValues;
  Before: PtrUInt;
  ProgramMask: TFPUExceptionMask;

  procedure Call;
  begin
    try
      ShowKvBarcode(Params);
    except
      on E: Exception do
        StrPLCopy(Message, E.ClassName + ': ' + E.Message, MessageSize - 1);
    end;
  end;

begin
  Message^ := #0;
  case TProduct(Product) of
    pdOtherKinds: Params := OtherKinds;
    pdArrayInSlot2:
      begin
        Params := FamilyProduct(pdPriceAsDouble);
        Params[2] := VarArrayOf(['A', 'B']);
      end;
    pdObjectInSlot9:
      begin
        Params := FamilyProduct(pdPriceAsDouble);
        Params[9] := TInterfacedObject.Create as IInterface;
      end;
  else
    Params := FamilyProduct(TProduct(Product));
  end;
  ProgramMask := [exDenormalized, exUnderflow, exPrecision];
  SetExceptionMask(ProgramMask);
  Before := GetFPCHeapStatus.CurrHeapUsed;
  Call;
  HeapKept := PtrInt(GetFPCHeapStatus.CurrHeapUsed - Before);
  LastResult := ShowKvBarcodeResult;
  Result := GetExceptionMask = ProgramMask;
  SetExceptionMask([Low(TFPUException)..High(TFPUException)]);
end;

exports
  SendProduct;

end.
