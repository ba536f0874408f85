Signal Table
Vector Signal Analyzer

Selected Signal,1
Measure Detector,Peak,Qp,EMI_average
Measure Limit,0,0,0
Measure Dwell Time,0.200000,1.000000,1.000000
Measure Type,Marked_Signal
SIG,MARK,TRC,FREQ,Peak_Amp,Qp_Amp,Eavg_Amp,Peak_LimitΔ,Qp_LimitΔ,Eavg_LimitΔ
1,0,0,1000000,--,--,--,--,--,--
2,1,0,2000000,-45.500000,-55.250000,--,--,--,--
3,0,0,3000000,--,--,--,--,--,--
