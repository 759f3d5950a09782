object Form1: TForm1
  object Panel1: TPanel
    Left = 8
    Caption = 'a''b'#10'c'
    object Edit1: TEdit
      Text = 'x'
    end
  end
  object DataSource1: TDataSource
    DataSet = Table1
  end
end
